// The camera head's video offset: adjusted by hand with the arrow keys, or
// automatically until the blank video level sits in its window.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/temperature.h"
#include "core/program.h"
#include "core/settings.h"
#include "link/lpt_protocol.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/mouse.h"
#include "ui/status.h"

namespace tarvek {

namespace {

constexpr const char* kOffsetFixed =
    "Only the QM-3 CCD Camera needs to have its offset adjusted. With the other model cameras the "
    "offset is fixed.";
// show_offset writes the values after the Offset and Video labels of this text.
constexpr const char* kOffsetBox = "%s\n\n         Offset =\n         Video  =";
// Blank video levels: below the window the offset is raised, above it lowered.
constexpr long kVideoLow = 999;
constexpr long kVideoHigh = 9001;
// At each judgement, a mean within kStableSpread of the previous judgement's mean counts as
// stable. More than kStableJudgements stable ones in a row, or more than kMaxJudgements in-window
// judgements, ends the search.
constexpr double kStableSpread = 99.0;
constexpr uint32_t kJudgeTicks = 10;
constexpr int kMaxJudgements = 9;
constexpr int kStableJudgements = 2;
constexpr int kOffsetMax = 255;
constexpr int kCoarseStep = 16;

// The reply is little-endian, low byte first. video is filled from the zero-initialised reply even
// when the command fails.
CameraError read_blank_video(uint16_t open_flag, int offset, uint16_t& video) {
  std::array<uint16_t, 2> p = {open_flag, static_cast<uint16_t>(offset)};
  uint8_t reply[2] = {};
  CameraError r = camera_command(CameraCommand::ReadBlankVideo, p, reply);
  video = static_cast<uint16_t>(reply[0] | (reply[1] << 8));
  return r;
}

// snprintf cuts the text off at 119 characters.
std::string box_text(const char* first_line) {
  char text[120];
  std::snprintf(text, sizeof text, kOffsetBox, first_line);
  return text;
}

// Without an adjustable offset the Offset value reads Fixed; the video level is always shown.
void show_offset(WorkBox& box, int offset, bool adjustable, uint16_t video) {
  char buf[16];
  if (adjustable) std::snprintf(buf, sizeof buf, "%3d", offset);
  box.write(21, 3, adjustable ? std::string(buf) : std::string("Fixed"));
  std::snprintf(buf, sizeof buf, "%5u", static_cast<unsigned>(video));
  box.write(19, 4, buf);
}

// The EEPROM offsets and the readings behind the suggestion.
constexpr int kDriverOffsetReadings = 10;
constexpr int kDriverOffsetSettled = 5;  // the last five readings count
constexpr int kDriverOffsetMax = 3000;
constexpr int kSuggestionStep = 50;
constexpr int kSuggestionBase = 200;
constexpr int kEepromKind = 4;

}  // namespace

// Reads ten blank levels and averages the last five. Worked: a mean of 1237 gives
// 50*((1237-200)/50) = 1000. A mean of 150 gives -50, which is clamped to 0.
void driver_offset_dialog() {
  uint32_t sum = 0;
  for (int i = 0; i < kDriverOffsetReadings; ++i) {
    uint16_t video = 0;
    CameraError r = read_blank_video(1, 0, video);
    if (r != err::kNoError) {
      report_camera_error(r);
      return;
    }
    if (i >= kDriverOffsetReadings - kDriverOffsetSettled) sum += video;
  }
  const uint32_t mean = sum / kDriverOffsetSettled;
  lpt::EepromRecord record;
  CameraError r = driver_status_to_error(lpt::eeprom_read(kEepromKind, record));
  if (r != err::kNoError) {
    report_camera_error(r);
    return;
  }
  // Active CCD 1 edits the tracking offset word; any other value edits the imaging word.
  const size_t at = active_ccd() == 1 ? lpt::kEepromTrackingOffset : lpt::kEepromImagingOffset;
  const int stored = record.word(at);
  const long suggestion =
      std::clamp<long>(kSuggestionStep * ((static_cast<long>(mean) - kSuggestionBase) / kSuggestionStep), 0,
                       kDriverOffsetMax);
  FormDialog form;
  form.left = 27;
  form.top = 5;
  form.right = 54;
  form.bottom = 10;
  form.title = "QM-4/5 Offset";
  char video_text[40], suggestion_text[40];
  std::snprintf(video_text, sizeof video_text, "Unoffset video: %u", static_cast<unsigned>(std::min<uint32_t>(mean, 65536)));
  std::snprintf(suggestion_text, sizeof suggestion_text, "Suggested offset: %ld", suggestion);
  form.fields = {whole_field(2, 1, "Offset", 5, std::clamp(stored, 0, kDriverOffsetMax), 0, kDriverOffsetMax),
                 label_field(2, 2, video_text), label_field(2, 3, suggestion_text)};
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  const int offset = form_int32(form, "Offset");
  // An unchanged value writes nothing.
  if (offset == stored) return;
  record.set_word(at, static_cast<uint16_t>(offset));
  r = driver_status_to_error(lpt::eeprom_write(kEepromKind, record));
  if (r == err::kNoError) {
    uint8_t word[2] = {};
    // After a successful write the ROM version is read; a failure of the write or of the read is
    // reported.
    r = camera_command(CameraCommand::GetRomVersion, {}, word);
  }
  if (r != err::kNoError) report_camera_error(r);
}

// Other camera types only get the fixed-offset message and a success result. With the shutter
// closed, the loop reads blank video at offset o and sums the readings. Every kJudgeTicks ticks it
// judges the latest reading. At or below kVideoLow it raises o by one, and at or above kVideoHigh
// it lowers it. In between it compares the mean since the last judgement with the previous mean.
CameraError auto_offset() {
  if (camera_info().camera_type != cam::kQM3) {
    message_box(60, kOffsetFixed);
    return err::kNoError;
  }
  log_message("Setting the camera offset...");
  WorkBox box(34, 5, box_text("Setting the camera offset..."), false);
  int o = settings().Head_offset;
  o = std::clamp(o, 0, kOffsetMax);
  uint16_t video = 0;
  CameraError r = shutter_control(Shutter::Closed);
  // This first reading only primes the camera at the start offset; it is not summed.
  if (r == err::kNoError) r = read_blank_video(1, o, video);
  long sum = 0;
  int count = 0;
  double previous_mean = 0;
  int stable = 0;
  int judgements = 0;
  uint32_t last_judgement = read_ticks();
  bool done = false;
  while (r == err::kNoError && !done) {
    r = read_blank_video(1, o, video);
    if (r != err::kNoError) break;
    show_offset(box, o, true, video);
    sum += video;
    ++count;
    if (read_ticks() - last_judgement < kJudgeTicks) continue;
    last_judgement = read_ticks();
    long v = video;
    // count is at least 1 after the increment above, so a is the mean of the readings since the
    // last judgement.
    double a = count ? static_cast<double>(sum) / count : static_cast<double>(v);
    if (v <= kVideoLow) {
      if (o == kOffsetMax) done = true;
      else ++o;
      stable = judgements = 0;
    } else if (v < kVideoHigh) {
      if (std::abs(a - previous_mean) > kStableSpread) stable = 0;
      else ++stable;
      ++judgements;
      // Worked: in-window means 5000, 5050, 5020 and 5010 give stable counts 0, 1, 2 and 3. The
      // fourth judgement ends the search, since 3 > 2.
      if (judgements > kMaxJudgements || stable > kStableJudgements) done = true;
      previous_mean = a;
    } else {
      // Lowering below 0, or raising past the maximum above, ends the search; the clamp keeps o in
      // range.
      if (--o < 0) done = true;
      stable = judgements = 0;
    }
    o = std::clamp(o, 0, kOffsetMax);
    sum = 0;
    count = 0;
  }
  // The shutter is always restored; its error counts only if nothing failed before.
  CameraError shutter = shutter_control(Shutter::AfterOffset);
  if (r == err::kNoError) r = shutter;
  box.close();
  if (r == err::kNoError) {
    settings().Head_offset = static_cast<int16_t>(o);
  } else if (r == err::kUserAbort) {
    pc::keyboard().try_read();
    std::array<uint16_t, 1> p = {static_cast<uint16_t>(std::clamp<int>(settings().Head_offset, 0, kOffsetMax))};
    camera_command(CameraCommand::SetHeadOffset, p);
  } else {
    report_camera_error(r);
  }
  return r;
}

// Ctrl held on a model with driver_offset opens the EEPROM offset dialog instead.
void manual_offset() {
  const CameraModel& m = current_model();
  if ((pc::keyboard().shift_flags() & pc::kCtrl) && m.driver_offset) {
    driver_offset_dialog();
    return;
  }
  bool adjustable = m.offset_adjustable;
  if (!adjustable) {
    // Esc ends the command; any other key shows the offset read-only.
    info_open(kOffsetFixed, 60, true, 5);
    bool esc = wait_key() == 1;
    info_close(true);
    if (esc) return;
  }
  CameraError r = shutter_control(Shutter::Closed);
  if (r != err::kNoError) {
    report_camera_error(r);
    return;
  }
  WorkBox box(34, 5, box_text(adjustable ? "Use arrows to adjust offset." : "The offset is not adjustable."),
              false);
  int o = std::clamp<int>(settings().Head_offset, 0, kOffsetMax);
  // Alt-D toggles this first word of each read between 1 and 0.
  uint16_t open_flag = 1;
  uint16_t video = 0;
  for (;;) {
    if (pc::keyboard().key_available()) {
      uint16_t k = pc::keyboard().read_key();
      if ((k & 0xFF) == 27) break;
      // '8' and '2' step by kCoarseStep, and Up and Down by 1; the result is clamped to 0..255.
      if ((k & 0xFF) == '8') o += kCoarseStep;
      else if ((k & 0xFF) == '2') o -= kCoarseStep;
      else if (k == pc::key::kUp) ++o;
      else if (k == pc::key::kDown) --o;
      else if (k == pc::key::alt_letter('D')) open_flag = open_flag ? 0 : 1;
      o = std::clamp(o, 0, kOffsetMax);
    }
    int mx, my, mb;
    pc::mouse().state(mx, my, mb);
    if (mouse_present() && mb != 0) break;
    // Without an adjustable offset, reads use the saved offset while the box shows Fixed.
    r = read_blank_video(open_flag, adjustable ? o : settings().Head_offset, video);
    if (r != err::kNoError && r != err::kUserAbort) break;
    if (r == err::kUserAbort) {
      r = err::kNoError;
      continue;  // the Esc waiting in the buffer ends the loop above
    }
    show_offset(box, o, adjustable, video);
  }
  CameraError shutter = shutter_control(Shutter::AfterOffset);
  if (r == err::kNoError) r = shutter;
  box.close();
  // An adjustable offset is saved even when the loop ended on an error.
  if (adjustable) settings().Head_offset = static_cast<int16_t>(o);
  if (r != err::kNoError) report_camera_error(r);
}

}  // namespace tarvek
