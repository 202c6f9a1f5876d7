#include "menu/comm_setup.h"

#include <string>
#include <vector>

#include "camera/temperature.h"
#include "link/camera_command.h"
#include "core/link_state.h"
#include "pc/keyboard.h"
#include "camera/camera_ui.h"
#include "ui/boxes.h"
#include "ui/form.h"

namespace tarvek {

namespace {

// COM ports by number: COM1 and COM3 share interrupt line 4, COM2 and COM4 line 3.
constexpr int16_t kCom1 = 0;
constexpr int16_t kCom2 = 1;

constexpr int kInfoWidth = 40;
constexpr int kInfoHeight = 5;

constexpr const char* kMouseConflict =
    "The selected COM port would conflict with the mouse and is not being changed.  If you want to use that "
    "COM port then you should remove the mouse driver and reboot.";

// A choice field whose hotkey is the first letter of its label.
FormField hot_choice(int col, int row, const char* label, const std::vector<std::string>& choices, int current) {
  return with_hotkey(choice_field(col, row, label, choices, current), pc::key::alt_letter(label[0]), 0);
}

// The four fields end their labels in the same column.
FormDialog communications_form(const LinkState& ls) {
  FormDialog form;
  form.left = 9;
  form.top = 3;
  form.right = 71;
  form.bottom = 8;
  form.title = "Communications Setup";
  form.fields = {
      hot_choice(7, 1, "Interface", {"None", "Parallel", "Serial"}, static_cast<int>(ls.type)),
      hot_choice(8, 2, "COM Port", {"COM 1", "COM 2", "COM 3", "COM 4"}, ls.com_port),
      hot_choice(7, 3, "Baud rate", {"Auto", "115K", "57.6K", "38.4K", "19.2K", "9600", "1200"}, ls.baud_choice),
      hot_choice(3, 4, "Parallel Port", {"LPT1", "LPT2", "LPT3"}, ls.lpt_port),
  };
  return form;
}

// The COM port kept when the chosen one is taken by the mouse: the one in
// use when the link already was serial, else one on the other line.
int16_t port_clear_of_mouse(LinkType old_type, int16_t old_com_port) {
  if (old_type == LinkType::Serial) return old_com_port;
  return mouse_lines().irq4_mouse ? kCom2 : kCom1;
}

}  // namespace

MouseLines& mouse_lines() {
  static MouseLines m;
  return m;
}

void set_mouse_interrupt_line(int line) {
  MouseLines& m = mouse_lines();
  m.irq4_mouse = line == 4;
  m.irq3_mouse = line == 3;
}

bool com_port_collides_with_mouse(int com_port) {
  const MouseLines& m = mouse_lines();
  bool on_line_4 = com_port == 0 || com_port == 2;
  return on_line_4 ? m.irq4_mouse : m.irq3_mouse;
}

void communications_setup() {
  LinkState& ls = link_state();
  const LinkType old_type = ls.type;
  const int16_t old_com_port = ls.com_port;
  const int16_t old_lpt_port = ls.lpt_port;
  const int16_t old_baud_choice = ls.baud_choice;

  FormDialog form = communications_form(ls);
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;

  ls.type = static_cast<LinkType>(form_int16(form, "Interface"));
  ls.com_port = form_int16(form, "COM Port");
  ls.lpt_port = form_int16(form, "Parallel Port");
  const bool serial = ls.type == LinkType::Serial;
  if (serial && com_port_collides_with_mouse(ls.com_port)) {
    alert(kMouseConflict);
    ls.com_port = port_clear_of_mouse(old_type, old_com_port);
  }

  const bool com_changed = ls.com_port != old_com_port;
  const bool port_changed = ls.type != old_type || (serial && com_changed) ||
                            (ls.type == LinkType::Parallel && ls.lpt_port != old_lpt_port);
  if (port_changed) {
    reset_link_state();
    // Opening with the old interface releases a serial port that was open.
    open_link(static_cast<int>(old_type));
    link_status_changed();
  }

  ls.baud_choice = form_int16(form, "Baud rate");
  // A new COM port runs at the rate the old one ran at; the camera is asked to
  // switch only on the port it already talks on.
  if (!serial || com_changed || ls.baud_choice == old_baud_choice) return;

  info_open(ls.baud_choice == 0 ? "Finding the fastest possible baud rate..."
                                : "Telling the camera to change baud rates...",
            kInfoWidth, false, kInfoHeight);
  negotiate_baud(ls.baud_choice);
  info_close(false);
}

}  // namespace tarvek
