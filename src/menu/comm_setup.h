// The Communications Setup command of the Misc menu: how the camera is
// attached (no interface, a parallel port or a serial port), which port, and
// the serial baud setting. It edits the link record, keeps a COM port that a
// serial mouse already uses out of reach, reopens the link when the port
// changed, and lets the camera switch rates when only the baud setting did.
#pragma once
#include <cstdint>

namespace tarvek {

// The interrupt lines a serial mouse occupies, as the mouse detection found
// them from the driver's report. A mouse on line 4 shares COM1 and COM3, a
// mouse on line 3 COM2 and COM4. Both stay false when the driver reports no
// serial line (a bus or PS/2 mouse, or none).
struct MouseLines {
  bool irq4_mouse = false;
  bool irq3_mouse = false;
};
MouseLines& mouse_lines();

// The mouse detection hands over the interrupt line the driver reported
// (0 when it reported none); the lines are set from it.
void set_mouse_interrupt_line(int line);

// True when a serial link on com_port (0..3: COM1..COM4) would share the
// mouse's interrupt line.
bool com_port_collides_with_mouse(int com_port);

// The menu command: the form, then whatever the changes ask for.
void communications_setup();

}  // namespace tarvek
