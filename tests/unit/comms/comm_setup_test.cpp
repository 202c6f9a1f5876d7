// The Communications Setup command driven by typed keys: the form, the COM
// ports a serial mouse occupies, reopening the link and the baud switch.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/registry.h"
#include "../link/wire_camera.h"
#include "camera/camera_info.h"
#include "core/settings.h"
#include "link/camera_command.h"
#include "menu/comm_setup.h"
#include "core/link_state.h"
#include "pc/uart.h"
#include "unit/ui/ui_fixture.h"

namespace tarvek {
namespace {

using link_test::Bytes;
using link_test::Request;
using link_test::WireCamera;
using pc::key::alt_letter;
using pc::key::kEnter;
using pc::key::kEsc;
using pc::key::kLeft;
using pc::key::kRight;

constexpr const char* kMouseConflict =
    "The selected COM port would conflict with the mouse and is not being changed.  If you want to use that "
    "COM port then you should remove the mouse driver and reboot.";

// Types the scripted keys one per wait; once they are used up nobody is at
// the keyboard any more, so a box the test did not expect cannot hang it.
class ScriptClock : public ui_test::TypingClock {
 public:
  void sleep_ms(int ms) override {
    if (keys.empty() && actions.empty()) set_unattended(true);
    TypingClock::sleep_ms(ms);
  }
};

// The 1-based screen column of a byte of a row (the rows are UTF-8).
int column_of(const std::string& row, size_t byte) {
  int col = 1;
  for (size_t i = 0; i < byte && i < row.size(); ++i)
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++col;
  return col;
}

// The words inside the frames of a screen, joined by single blanks (a box's
// text wraps across its rows).
std::string boxed_words(const std::string& screen) {
  const std::string bar = "\u2551";  // the double vertical frame line
  std::string words;
  size_t start = 0;
  while (start < screen.size()) {
    size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string row = screen.substr(start, end - start);
    size_t left = row.find(bar);
    size_t right = row.rfind(bar);
    if (left != std::string::npos && right > left) {
      std::string inside = row.substr(left + bar.size(), right - left - bar.size());
      for (char ch : inside) {
        if (ch != ' ') words += ch;
        else if (!words.empty() && words.back() != ' ') words += ' ';
      }
    }
    start = end + 1;
  }
  return words;
}

// A serial QM-3 as far as identification and a rate switch need it.
Bytes qm3_answer(WireCamera& cam, const Request& r) {
  switch (r.command) {
    case 25: return link_test::data_reply(25, link_test::words({0x0301}));
    case 37: {
      Bytes info = link_test::words({1, 2, 0x0301});
      info.resize(56, 0);
      return link_test::data_reply(37, info);
    }
    case 26: cam.next_rate = static_cast<int>(r.word(0) | (r.word(1) << 16)); return link_test::ack();
    case 31: return link_test::data_reply(31, Bytes(2 + 2 * r.word(3), 0x11));
    default: return link_test::ack();
  }
}

class CommSetupTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    clock_.set(pc::Date{2026, 3, 14}, 21, 30, 0);
    pc::install_clock(&clock_);
    reset_tick_state();
    settings() = Settings{};
    init_camera_models();
    camera_info() = CameraInfo{};
    command_counters() = CommandCounters{};
    link_state() = LinkState{};
    mouse_lines() = MouseLines{};
    note_alert_text("");
    for (int com = 0; com < kComPorts; ++com) {
      auto cam = std::make_unique<WireCamera>();
      cam->respond = [c = cam.get()](const Request& r) { return qm3_answer(*c, r); };
      cameras_[static_cast<size_t>(com)] = cam.get();
      pc::com_port(com).attach(pc::make_in_process_backend(std::move(cam), "test camera"));
    }
  }
  void TearDown() override {
    close_link();
    for (int com = 0; com < kComPorts; ++com) pc::com_port(com).detach();
    link_state() = LinkState{};
    mouse_lines() = MouseLines{};
    camera_info() = CameraInfo{};
    settings() = Settings{};
    UiTest::TearDown();
  }

  // Starts from a link as the configuration left it, opened as at start-up.
  void start_with(LinkType type, int16_t com_port, int16_t baud_choice, int16_t baud_index = 5) {
    LinkState& ls = link_state();
    ls.type = type;
    ls.com_port = com_port;
    ls.baud_choice = baud_choice;
    ls.baud_index = baud_index;
    open_link(0);
  }

  // Alt and the field's letter, then arrows from the current choice to the wanted one.
  void choose(char hotkey, int from, int to) {
    clock_.keys.push_back(alt_letter(hotkey));
    for (int i = from; i < to; ++i) clock_.keys.push_back(kRight);
    for (int i = from; i > to; --i) clock_.keys.push_back(kLeft);
  }
  void type(std::initializer_list<uint16_t> keys) { clock_.keys.insert(clock_.keys.end(), keys); }

  size_t requests_on(int com) const { return cameras_[static_cast<size_t>(com)]->requests.size(); }
  // The screen when the key at this position of the script was typed.
  const std::string& screen_at(size_t key) const { return clock_.screens.at(key); }

  ScriptClock clock_;
  std::array<WireCamera*, kComPorts> cameras_{};
};

TEST_F(CommSetupTest, FormShowsTheLinkWithLabelsEndingInOneColumn) {
  start_with(LinkType::Serial, 2, 3);
  link_state().lpt_port = 1;
  type({kEsc});
  communications_setup();
  const std::string& form = screen_at(0);
  EXPECT_NE(row_of(form, 3).find("Communications Setup"), std::string::npos) << form;
  // The form's left edge is column 9; every label ends in column 24.
  const std::array<std::string, 4> rows = {"Interface: None  Parallel  Serial", "COM Port: COM 1  COM 2  COM 3  COM 4",
                                           "Baud rate: Auto  115K  57.6K  38.4K  19.2K  9600  1200",
                                           "Parallel Port: LPT1  LPT2  LPT3"};
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string line = row_of(form, 4 + static_cast<int>(i));
    size_t at = line.find(rows[i]);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(column_of(line, line.find(": ", at)), 25) << line;
  }
  EXPECT_NE(row_of(form, 9).find("["), std::string::npos);  // the buttons below the field area
}

TEST_F(CommSetupTest, CancelChangesNothing) {
  start_with(LinkType::Serial, 0, 5);
  choose('I', 2, 0);
  choose('C', 0, 3);
  type({kEsc});
  communications_setup();
  EXPECT_EQ(link_state().type, LinkType::Serial);
  EXPECT_EQ(link_state().com_port, 0);
  EXPECT_EQ(link_state().open, 1);
  EXPECT_EQ(requests_on(0), 0u);
}

struct MouseCase {
  int mouse_line;
  LinkType old_type;
  int16_t old_com;
  int16_t chosen_com;
  int16_t kept_com;
  bool refused;
};

class MouseCollision : public CommSetupTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseCollision, PortOfTheMouseIsRefusedAndTheInterfaceStillApplies) {
  const MouseCase& c = GetParam();
  set_mouse_interrupt_line(c.mouse_line);
  start_with(c.old_type, c.old_com, 5);
  choose('I', static_cast<int>(c.old_type), 2);
  choose('C', c.old_com, c.chosen_com);
  type({kEnter});
  if (c.refused) type({kEnter});  // dismisses the alert
  communications_setup();
  const LinkState& ls = link_state();
  EXPECT_EQ(ls.type, LinkType::Serial);
  EXPECT_EQ(ls.com_port, c.kept_com);
  EXPECT_EQ(last_alert_text() == kMouseConflict, c.refused) << last_alert_text();
  EXPECT_EQ(ls.open, 1);
  EXPECT_EQ(ls.baud_choice, 5);
  for (int com = 0; com < kComPorts; ++com) EXPECT_EQ(requests_on(com), 0u) << "COM" << com + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Ports, MouseCollision,
    ::testing::Values(
        // Mouse on line 4, from no interface to COM 3: the interface becomes serial on COM 2.
        MouseCase{4, LinkType::None, 0, 2, 1, true},
        MouseCase{4, LinkType::Parallel, 0, 0, 1, true},
        // Mouse on line 3: COM 2 and COM 4 are taken, COM 1 is given instead.
        MouseCase{3, LinkType::None, 0, 1, 0, true},
        MouseCase{3, LinkType::Parallel, 2, 3, 0, true},
        // A serial link keeps the port it had.
        MouseCase{4, LinkType::Serial, 1, 2, 1, true},
        MouseCase{3, LinkType::Serial, 2, 3, 2, true},
        // Ports on the other line, or no serial mouse at all, are taken as chosen.
        MouseCase{4, LinkType::None, 0, 3, 3, false},
        MouseCase{3, LinkType::Serial, 0, 2, 2, false},
        MouseCase{0, LinkType::None, 0, 2, 2, false}));

TEST_F(CommSetupTest, CollidingPortIsRefusedOnlyForASerialInterface) {
  set_mouse_interrupt_line(4);
  start_with(LinkType::None, 0, 0);
  choose('I', 0, 1);  // Parallel
  choose('C', 0, 2);  // COM 3, not used by a parallel link
  type({kEnter});
  communications_setup();
  EXPECT_EQ(link_state().type, LinkType::Parallel);
  EXPECT_EQ(link_state().com_port, 2);
  EXPECT_EQ(last_alert_text(), "");
}

TEST_F(CommSetupTest, BaudAloneOnAParallelLinkChangesOnlyTheBaudSetting) {
  start_with(LinkType::Parallel, 1, 0);
  link_state().lpt_port = 2;
  link_state().link_ok = 1;
  camera_info().camera_type = 7;
  const LinkState before = link_state();
  choose('B', 0, 4);  // 19.2K
  type({kEnter});
  communications_setup();
  const LinkState& ls = link_state();
  EXPECT_EQ(ls.baud_choice, 4);
  EXPECT_EQ(ls.type, before.type);
  EXPECT_EQ(ls.com_port, before.com_port);
  EXPECT_EQ(ls.lpt_port, before.lpt_port);
  EXPECT_EQ(ls.baud_index, before.baud_index);
  EXPECT_EQ(ls.open, before.open);
  EXPECT_EQ(ls.link_ok, 1);
  EXPECT_EQ(camera_info().camera_type, 7);  // the link was not reset
  for (int com = 0; com < kComPorts; ++com) EXPECT_EQ(requests_on(com), 0u);
}

TEST_F(CommSetupTest, NewComPortAndBaudTogetherReopenAtTheOldRateWithoutNegotiating) {
  start_with(LinkType::Serial, 0, 3, 3);  // COM 1 at 38.4K
  link_state().link_ok = 1;
  cameras_[1]->camera_rate = 38400;  // would hear a negotiation on the new port
  choose('C', 0, 1);  // COM 2
  choose('B', 3, 5);  // 9600
  type({kEnter});
  communications_setup();
  const LinkState& ls = link_state();
  EXPECT_EQ(ls.com_port, 1);
  EXPECT_EQ(ls.baud_choice, 5);
  EXPECT_EQ(ls.baud_index, 3);
  EXPECT_EQ(ls.open, 1);
  EXPECT_EQ(ls.link_ok, 0);  // the link is down until it is established again
  EXPECT_EQ(pc::com_port(1).rate(), 38400);
  EXPECT_EQ(requests_on(0), 0u);
  EXPECT_EQ(requests_on(1), 0u);
}

TEST_F(CommSetupTest, NewParallelPortReopensTheLink) {
  start_with(LinkType::Parallel, 0, 0);
  link_state().link_ok = 1;
  choose('P', 0, 2);  // LPT3
  type({kEnter});
  communications_setup();
  EXPECT_EQ(link_state().lpt_port, 2);
  EXPECT_EQ(link_state().link_ok, 0);
  EXPECT_EQ(link_state().open, 1);
}

TEST_F(CommSetupTest, LeavingSerialReleasesThePort) {
  start_with(LinkType::Serial, 0, 5);
  choose('I', 2, 0);
  type({kEnter});
  communications_setup();
  EXPECT_EQ(link_state().type, LinkType::None);
  EXPECT_EQ(link_state().open, 0);
}

struct BaudCase {
  int16_t new_choice;
  const char* box_text;
  int camera_rate;  // where the camera ends up
};

class BaudSwitch : public CommSetupTest, public ::testing::WithParamInterface<BaudCase> {};

// Only the baud setting changed on a serial link: the camera is asked to
// switch while an InfoBox says what is going on.
TEST_P(BaudSwitch, CameraSwitchesUnderTheInfoBox) {
  const BaudCase& c = GetParam();
  start_with(LinkType::Serial, 0, 5);
  std::string shown;
  cameras_[0]->respond = [this, &shown](const Request& r) {
    if (r.command == 26 && shown.empty()) shown = pc::text_screen().text();
    return qm3_answer(*cameras_[0], r);
  };
  choose('B', 5, c.new_choice);
  type({kEnter});
  communications_setup();
  EXPECT_NE(boxed_words(shown).find(c.box_text), std::string::npos) << shown;
  EXPECT_NE(shown.find("For Your Info"), std::string::npos);
  EXPECT_EQ(link_state().baud_choice, c.new_choice);
  EXPECT_EQ(cameras_[0]->camera_rate, c.camera_rate);
  EXPECT_EQ(pc::com_port(0).rate(), c.camera_rate);
  EXPECT_FALSE(info_is_open());
}

INSTANTIATE_TEST_SUITE_P(Settings, BaudSwitch,
                         ::testing::Values(BaudCase{3, "Telling the camera to change baud rates...", 38400},
                                           BaudCase{0, "Finding the fastest possible baud rate...", 115200}));

TEST_F(CommSetupTest, UnchangedBaudOnSerialSendsNothing) {
  start_with(LinkType::Serial, 0, 5);
  choose('P', 0, 1);  // only the parallel port, which a serial link ignores
  type({kEnter});
  communications_setup();
  EXPECT_EQ(link_state().lpt_port, 1);
  EXPECT_EQ(link_state().open, 1);
  EXPECT_EQ(requests_on(0), 0u);
}

TEST_F(CommSetupTest, IsTheMiscMenuCommand) {
  EXPECT_EQ(registry().handler(Command::CommunicationsSetup), &communications_setup);
}

}  // namespace
}  // namespace tarvek
