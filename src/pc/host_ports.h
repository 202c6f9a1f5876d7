// Where the PC's ports lead on this host: COM1-COM4 and LPT1-LPT3 as device
// paths, and the built-in simulated camera when one is asked for. Set once from
// the host options before the program starts; read by the link code.
#pragma once
#include <string>

namespace pc {

constexpr int kComPorts = 4;
constexpr int kLptPorts = 3;

// n is the port number, 1-based (COM1 = 1). Out-of-range numbers are ignored
// by the setters and give an empty path from the getters.
void set_com_device(int n, const std::string& path);
std::string com_device(int n);  // default /dev/ttyS0 .. /dev/ttyS3
void set_lpt_device(int n, const std::string& path);
std::string lpt_device(int n);  // default /dev/parport0 .. /dev/parport2

// The model name of the simulated camera attached instead of real hardware,
// empty when none.
void set_sim_model(const std::string& name);
std::string sim_model();

// Back to the defaults (tests).
void reset_host_ports();

}  // namespace pc
