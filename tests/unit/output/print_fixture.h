// Print tests: an image in memory, a print job run into a file of the test
// folder (or a printer port leading where the test says), its bytes read back.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "core/settings.h"
#include "output/print_image.h"
#include "pc/host_ports.h"
#include "ui/status.h"
#include "unit/files/files_fixture.h"

namespace testing_support {

class PrintTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    clock_.set(pc::Date{2024, 3, 9}, 21, 5, 7);
    tarvek::settings().Auto_contrast = 0;
    tarvek::settings().Contrast_background = 0;
    tarvek::settings().Contrast_range = 4096;
    pc::reset_host_ports();
  }
  void TearDown() override {
    pc::reset_host_ports();
    FilesTest::TearDown();
  }
  // Runs the job to D:\name and returns the file's bytes.
  std::vector<uint8_t> print_to_file(tarvek::PrintJob job, const std::string& name = "OUT.PRN") {
    job.destination = tarvek::PrintDestination::File;
    job.file = "D:\\" + name;
    last_code_ = tarvek::print_image(job);
    return read_host(name);
  }
  static std::string text_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
  bool logged(const std::string& line) const {
    for (const auto& l : tarvek::log_lines())
      if (l.find(line) != std::string::npos) return true;
    return false;
  }
  // The tone curve as it is defined: T[0] = 0, T[255] = 255, trunc(255 (i/255)^g) between.
  static int tone(int i, double gamma) {
    if (i == 0 || i == 255) return i;
    return static_cast<int>(255.0 * std::pow(i / 255.0, gamma));
  }
  // The grey value of a pixel in a window of background b and range r.
  static int grey(int p, int b, int r) {
    if (p <= b) return 0;
    if (p - b >= r) return 255;
    return (p - b) * 256 / r;
  }
  int last_code_ = -1;
};

}  // namespace testing_support
