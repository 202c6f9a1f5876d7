/*
 * Keeps one process-wide table of COM and LPT device paths and the simulated camera name, filled
 * with defaults on first use. Every setter and getter takes the same mutex, so host options and
 * link code may use it from different threads.
 */
#include "pc/host_ports.h"

#include <array>
#include <mutex>

namespace pc {

namespace {
struct HostPorts {
  std::array<std::string, kComPorts> com;
  std::array<std::string, kLptPorts> lpt;
  std::string sim;
};

std::mutex g_mutex;

// Index i holds port i + 1, so COM1 gets /dev/ttyS0 and LPT3 /dev/parport2; the camera name starts
// empty.
HostPorts defaults() {
  HostPorts p;
  for (int i = 0; i < kComPorts; ++i) p.com[i] = "/dev/ttyS" + std::to_string(i);
  for (int i = 0; i < kLptPorts; ++i) p.lpt[i] = "/dev/parport" + std::to_string(i);
  return p;
}

HostPorts& ports() {
  static HostPorts p = defaults();
  return p;
}
}  // namespace

void set_com_device(int n, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The 1-based number maps to index n - 1; 0 or 5 changes nothing.
  if (n >= 1 && n <= kComPorts) ports().com[n - 1] = path;
}

std::string com_device(int n) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return n >= 1 && n <= kComPorts ? ports().com[n - 1] : std::string();
}

void set_lpt_device(int n, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (n >= 1 && n <= kLptPorts) ports().lpt[n - 1] = path;
}

std::string lpt_device(int n) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return n >= 1 && n <= kLptPorts ? ports().lpt[n - 1] : std::string();
}

void set_sim_model(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ports().sim = name;
}

std::string sim_model() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return ports().sim;
}

void reset_host_ports() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Replaces every entry, so the camera name also goes back to empty.
  ports() = defaults();
}

}  // namespace pc
