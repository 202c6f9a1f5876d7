// The graphics adapter: which class this PC has or the user chose, entering
// and leaving graphics mode, the VESA mode search, and palette writes.
#include <cstring>

#include "core/image_buffer.h"
#include "core/program.h"
#include "display/display.h"
#include "ui/boxes.h"
#include "ui/mouse.h"
#include "display/graphics_menu.h"
#include "ui/toolkit.h"
#include "core/settings.h"
#include "pc/graphics.h"
#include "pc/video.h"

namespace tarvek {

namespace g = pc::graphics;

namespace {

// Byte offsets into the mode information block that vesa_mode_info() fills. The 16-bit fields
// below are assembled low byte first.
constexpr int kVesaInfoSize = 256;
constexpr int kVesaAttributes = 0;
constexpr int kVesaGranularity = 4;
constexpr int kVesaBytesPerLine = 16;

// VESA modes for a wanted size, largest first, with the "Svga256" mode each
// one is driven through and the size beyond which it is tried.
struct VesaCandidate {
  uint16_t vesa_mode;
  int svga_mode;
  int over_w, over_h;  // tried when w > over_w or h > over_h
};
// Tried in this order by probe_vesa(). The last two rows have negative limits, so they are probed
// whenever no earlier row has succeeded.
constexpr VesaCandidate kVesaCandidates[] = {
    {0x107, 6, 1024, 768}, {0x105, 4, 800, 600}, {0x103, 3, 640, 480}, {0x101, 2, -1, -1}, {0x100, 1, -1, -1}};

// Leaves GraphicsState untouched unless the query returns 0 and bit 0 of the attribute byte is
// set; only then does it record the mode pair and the bank geometry.
bool probe_one(uint16_t vesa_mode, int svga_mode) {
  uint8_t info[kVesaInfoSize];
  if (pc::video().vesa_mode_info(vesa_mode, info) != 0 || !(info[kVesaAttributes] & 1)) return false;
  GraphicsState& gs = graphics_state();
  gs.vesa_mode = vesa_mode;
  gs.svga_mode = svga_mode;
  gs.granularity_kb = info[kVesaGranularity] | info[kVesaGranularity + 1] << 8;
  // This is the number of granularity units in a 64 KB window. For example, 4 KB granularity gives
  // 16 and 64 KB gives 1, and a reported granularity of 0 is treated as a step of 1 rather than
  // dividing by zero.
  gs.bank_step = gs.granularity_kb == 0 ? 1 : 64 / gs.granularity_kb;
  gs.bytes_per_line = info[kVesaBytesPerLine] | info[kVesaBytesPerLine + 1] << 8;
  return true;
}

// The VESA 640 x 480 x 256 check, on its own.
bool probe_vesa_640() { return probe_one(0x101, 2); }

void take_mcga(GraphicsState& gs) {
  gs.driver = gs.vga256_driver;
  gs.mode = 0;
  gs.adapter = AdapterClass::Mcga;
}

void take_vesa(GraphicsState& gs) {
  gs.driver = gs.svga256_driver;
  // Relies on gs.svga_mode having been set by an earlier successful probe.
  gs.mode = gs.svga_mode;
  gs.adapter = AdapterClass::Vesa;
}

// Driver and mode of the class the detection chose, kept between screens.
struct Detected {
  // Filled by detect_adapter(). init_graphics() starts each new screen from these values, because
  // a photo screen may have switched gs to another driver.
  int driver = 0, mode = 0;
  AdapterClass adapter = AdapterClass::None;
};
Detected& detected() {
  static Detected d;
  return d;
}

}  // namespace

GraphicsState& graphics_state() {
  static GraphicsState s;
  return s;
}

void register_drivers() {
  GraphicsState& gs = graphics_state();
  gs.vga256_driver = g::install_user_driver(g::kVga256Name);
  gs.svga256_driver = g::install_user_driver(g::kSvga256Name);
}

// Probes the candidates in table order and stops after the first one that answers; a row with
// limits is tried only while the wanted size exceeds them. For w = 640, h = 480 the strict
// comparisons rule out every limited row, so the first probe is 0x101, then 0x100 if that fails.
bool probe_vesa(int w, int h) {
  bool larger_found = false;
  for (const auto& c : kVesaCandidates) {
    bool wanted = c.over_w < 0 ? !larger_found : (w > c.over_w || h > c.over_h) && !larger_found;
    if (!wanted) continue;
    if (probe_one(c.vesa_mode, c.svga_mode)) larger_found = true;
  }
  return larger_found;
}

bool detect_adapter() {
  GraphicsState& gs = graphics_state();
  const Settings& ds = settings();
  // Installs the drivers here if the VGA256 driver id is still negative.
  if (gs.vga256_driver < 0) register_drivers();
  gs.graphics_on = false;
  gs.detect_failed = false;
  int drv = g::driver::kDetect, md = 0;
  AdapterClass cls = AdapterClass::None;
  // Video_color chooses the CGA mode both for a forced CGA card and for a detected one.
  const int cga_mode = ds.Video_color != 0 ? g::mode::kCgaHi : g::mode::kCgaC1;
  // Video_card 1..5 forces an adapter class without detection, and 5 falls back to plain VGA when
  // the VESA 640 x 480 check fails. Every other value lets the library detect the adapter.
  switch (ds.Video_card) {
    case 1: drv = g::driver::kCga; md = cga_mode; cls = AdapterClass::Cga; break;
    case 2: drv = g::driver::kEga; md = g::mode::kEgaHi; cls = AdapterClass::Ega; break;
    case 3: drv = gs.vga256_driver; md = 0; cls = AdapterClass::Mcga; break;
    case 4: drv = g::driver::kVga; md = g::mode::kVgaHi; cls = AdapterClass::Vga; break;
    case 5:
      if (probe_vesa_640()) {
        drv = gs.svga256_driver; md = 2; cls = AdapterClass::Vesa;
      } else {
        drv = g::driver::kVga; md = g::mode::kVgaHi; cls = AdapterClass::Vga;
      }
      break;
    default:
      g::detect(drv, md);
      switch (drv) {
        case g::driver::kCga: md = cga_mode; cls = AdapterClass::Cga; break;
        case g::driver::kEga:
        case g::driver::kEga64:
        case g::driver::kEgaMono: drv = g::driver::kEga; md = g::mode::kEgaHi; cls = AdapterClass::Ega; break;
        case g::driver::kVga: md = g::mode::kVgaHi; cls = AdapterClass::Vga; break;
        // Any other detected driver is refused. last_result 0 makes graphics_error() show the
        // unsupported-mode text, and init_graphics() keeps refusing until detection runs again.
        default:
          gs.detect_failed = true;
          gs.last_result = 0;
          return false;
      }
  }
  gs.driver = drv;
  gs.mode = md;
  gs.adapter = cls;
  detected() = {drv, md, cls};
  return true;
}

bool graphics_active() { return graphics_state().graphics_on; }

int screen_width() { return pc::video().mode_width(); }
int screen_height() { return pc::video().mode_height(); }

void graphics_error(int code) {
  std::string text = "The following graphics error occurred:\n";
  text += code != 0 ? g::error_message(code)
                    : "Unsuported graphics mode detected, try supplying an override on the command line.";
  alert(text);
}

bool init_graphics(int purpose_code) {
  GraphicsState& gs = graphics_state();
  const Settings& ds = settings();
  gs.purpose = purpose_code;
  // Already in graphics mode, so the screen is only cleared. The driver and mode stay as they are,
  // and the purpose-specific choice below is not made again.
  if (gs.graphics_on) {
    hide_pointer();
    g::set_background(0);
    g::clear_device();
  } else {
    if (gs.detect_failed) {
      graphics_error(gs.last_result);
      return false;
    }
    // Remembered so that a failed init and close_graphics() can put back the adapter class this
    // call replaces.
    gs.saved_adapter = gs.adapter;
    hide_pointer();
    gs.driver = detected().driver;
    gs.mode = detected().mode;
    gs.adapter = detected().adapter;
    const ImageHeader& h = image_header();
    if (purpose_code == purpose::kEyepiece) {
      take_vesa(gs);
    } else if (purpose_code == purpose::kImage && ds.Photo_mode) {
      gs.photo_fit = false;
      if (h.colour_kind == 2) {
        if (probe_vesa_640())
          take_vesa(gs);
        else
          take_mcga(gs);
      } else if (ds.Video_card == 5) {
        static constexpr int kFixed[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
        if (ds.VESA_res == 0) {
          if (probe_vesa(h.width, h.height)) {
            take_vesa(gs);
            // photo_fit is set only when the image-sized search found a mode.
            gs.photo_fit = true;
          }
        } else if (ds.VESA_res == 1) {
          take_mcga(gs);
        } else if (ds.VESA_res >= 2 && ds.VESA_res <= 5) {
          if (probe_vesa(kFixed[ds.VESA_res - 2][0], kFixed[ds.VESA_res - 2][1])) take_vesa(gs);
        }
      } else if (ds.Video_card == 0) {
        if (probe_vesa(h.width, h.height)) take_vesa(gs);
      }
    } else if (gs.driver == gs.svga256_driver) {
      // Refreshes the bank fields for the 640 x 480 mode when the detected driver is the SVGA one.
      probe_vesa_640();
    }
    int drv = gs.driver, md = gs.mode;
    int result = g::init(drv, md, "");
    // On failure the pointer is shown again and the adapter class is restored. detect_failed then
    // makes every later call report this error until detect_adapter() or close_graphics() clears
    // it.
    if (result != 0) {
      show_pointer();
      gs.detect_failed = true;
      gs.last_result = result;
      gs.adapter = gs.saved_adapter;
      graphics_error(result);
      return false;
    }
  }
  gs.graphics_on = true;
  gs.max_colour = g::max_color();
  gs.line_height = g::text_height("A");
  if (gs.adapter == AdapterClass::Cga) g::clear_viewport();
  // Each new screen starts with the contrast stretch off and its limits at 64..127.
  contrast_state().stretch_lo = 64;
  contrast_state().stretch_hi = 127;
  contrast_state().stretch_active = false;
  load_palette(purpose_code);
  g::set_fill_style(0, 0);
  g::set_color(0);
  // Only switches the mouse to graphics mode when it is not already there.
  if (!mouse_state().graphics) set_mouse_mode(true);
  return true;
}

void close_graphics() {
  GraphicsState& gs = graphics_state();
  hide_pointer();
  hide_menu();
  flush_keyboard();
  // Whatever mode was running, closing the screen returns the program to the menu.
  program_mode() = ProgramMode::Menu;
  // Closes when either this state or the video layer reports graphics, so a screen the state does
  // not know about is closed as well.
  if (gs.graphics_on || pc::video().graphics_active()) g::close();
  // saved_adapter is None when no screen was opened through init_graphics(), in which case the
  // current class is kept.
  gs.adapter = gs.saved_adapter == AdapterClass::None ? gs.adapter : gs.saved_adapter;
  gs.graphics_on = false;
  gs.detect_failed = false;
  set_mouse_mode(false);
  redraw_screen();
  if (mouse_present()) show_pointer();
}

void clear_display_state() {
  GraphicsState& gs = graphics_state();
  gs.graphics_on = false;
  gs.detect_failed = false;
  contrast_state() = ContrastState{};
  // Both views and both source windows go back to their defaults, and index 0 becomes current for
  // each.
  for (int i = 0; i < 2; ++i) {
    display_view(i) = DisplayView{};
    source_window(i) = SourceWindow{};
  }
  current_view_index() = 0;
  current_window_index() = 0;
  graphics_menu() = GraphicsMenu{};
}

void write_dac(int count) {
  GraphicsState& gs = graphics_state();
  // EGA takes only palette register codes: the first byte of each three-byte entry, at most 16 of
  // them. Nothing is written to the DAC in this case.
  if (gs.adapter == AdapterClass::Ega) {
    uint8_t codes[16];
    for (int i = 0; i < count && i < 16; ++i) codes[i] = palette_buffer()[i * 3];
    g::set_all_palette(codes, count < 16 ? count : 16);
    return;
  }
  // Each palette register first maps to the DAC entry of its own number.
  if (gs.driver != gs.svga256_driver)
    for (int i = 0; i < count && i < 16; ++i) g::set_palette(i, i);
  // Then count DAC entries, starting at index 0, are written from palette_buffer().
  pc::video().dac_write(0, count, palette_buffer());
}

}  // namespace tarvek
