// Where a print goes: printer ports leading to a device, a command or a
// file, the print file the user names, and each way of failing with its
// text; a job that did not arrive is never reported as printed.
#include <gtest/gtest.h>

#include <filesystem>

#include "unit/output/print_fixture.h"

namespace {

using tarvek::PrintDestination;
using tarvek::PrinterType;
using testing_support::PrintTest;

// Each failure is expected to give one alert built from this text, with the failure's name in the
// middle.
std::string error_box(const std::string& text) {
  return "The following error occurred while printing the image: " + text +
         ".  Please make sure the printer is on and plugged in.";
}

class PrintDestinations : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    // Every test prints a 241 by 375 image with values below 4096, from drive D: at its root.
    make_image(241, 375, [](int r, int c) { return (r * 11 + c * 5) % 4096; });
    ASSERT_TRUE(pc::set_current_drive(3));
    ASSERT_TRUE(pc::change_directory("D:\\"));
  }
  void TearDown() override {
    // The port printer factory is global, so it is cleared here to stop one test's factory
    // reaching later tests.
    pc::set_port_printer_factory(nullptr);
    PrintTest::TearDown();
  }
  // The LPT number picks the port, Lpt2 only for 2 and Lpt1 for anything else, and the device
  // string says where that port leads.
  int to_port(PrinterType type, int lpt, const std::string& device) {
    pc::set_lpt_device(lpt, device);
    tarvek::PrintJob job;
    job.type = type;
    job.destination = lpt == 2 ? PrintDestination::Lpt2 : PrintDestination::Lpt1;
    return tarvek::print_image(job);
  }
  // A failure must return its code, raise exactly one alert with its text, and leave a log whose
  // last line is not "Printing complete.", so a failed job is never reported as printed.
  void expect_failure(int code, int expected, const std::string& text) {
    EXPECT_EQ(code, expected);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], error_box(text));
    ASSERT_FALSE(tarvek::log_lines().empty());
    EXPECT_EQ(tarvek::log_lines().back().find("Printing complete."), std::string::npos);
  }
};

TEST_F(PrintDestinations, PortToACommandDeliversTheSameBytesAsAFile) {
  for (PrinterType type : {PrinterType::Pcl, PrinterType::PostScript}) {
    SCOPED_TRACE(static_cast<int>(type));
    auto file = print_to_file(tarvek::PrintJob{type});
    // A device starting with '|' is run as a shell command that gets the job on its input; cat
    // saves it in a file, which must match the print file for both printer types.
    EXPECT_EQ(to_port(type, 1, "|cat > '" + host("PIPE.PRN") + "'"), tarvek::kPrintOk);
    EXPECT_EQ(read_host("PIPE.PRN"), file);
    EXPECT_TRUE(logged("Printing complete."));
  }
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(PrintDestinations, SecondPortToAPlainFile) {
  auto file = print_to_file(tarvek::PrintJob{PrinterType::PostScript});
  // LPT1 leads to /dev/null, so only a job that really went to LPT2 can fill LPT2.PRN.
  pc::set_lpt_device(1, "/dev/null");
  EXPECT_EQ(to_port(PrinterType::PostScript, 2, host("LPT2.PRN")), tarvek::kPrintOk);
  EXPECT_EQ(read_host("LPT2.PRN"), file);
}

TEST_F(PrintDestinations, FullDeviceIsPaperEmpty) {
  // Writes to /dev/full fail as if the disk were full, and that failure is reported as Paper
  // Empty.
  expect_failure(to_port(PrinterType::Pcl, 1, "/dev/full"), tarvek::kPrintPaperEmpty, "Paper Empty");
}

TEST_F(PrintDestinations, CommandThatFailsAtOnceIsAnIoError) {
  // A small job fits the pipe: the command's exit status tells.
  make_image(4, 4, [](int, int) { return 1; });
  expect_failure(to_port(PrinterType::PostScript, 1, "|exit 3"), tarvek::kPrintIoError, "I/O Error");
}

TEST_F(PrintDestinations, CommandThatReadsNothingIsAnIoError) {
  // A large job finds the pipe closed (the command ended without reading).
  expect_failure(to_port(PrinterType::PostScript, 1, "|true"), tarvek::kPrintIoError, "I/O Error");
}

TEST_F(PrintDestinations, MissingPortIsOffline) {
  // A device that does not exist, or a file in a missing folder, both count as a printer that is
  // offline.
  expect_failure(to_port(PrinterType::Pcl, 1, "/dev/parport7"), tarvek::kPrintOffline, "Printer Offline");
  alerts_.clear();
  expect_failure(to_port(PrinterType::Pcl, 1, host("NODIR") + "/LPT.PRN"), tarvek::kPrintOffline, "Printer Offline");
}

TEST_F(PrintDestinations, PrintFileInAFolderThatCannotBeWritten) {
  tarvek::PrintJob job{PrinterType::Pcl};
  job.destination = PrintDestination::File;
  job.file = "D:\\NODIR\\OUT.PRN";
  expect_failure(tarvek::print_image(job), tarvek::kPrintFileOpenError, "File Open Error");
}

TEST_F(PrintDestinations, FotoFunGoesThroughItsSpoolFile) {
  // A FotoFun job needs the FFOTO.FZP set-up file, and it goes out through the PRINT.DAT spool
  // file, which is removed after success and after failure.
  write_host("FFOTO.FZP", {'S', 'E', 'T'});
  tarvek::PrintJob job{PrinterType::FotoFun};
  job.darkness = 100;
  auto file = print_to_file(job);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(to_port(PrinterType::FotoFun, 1, "|cat > '" + host("FOTO.PRN") + "'"), tarvek::kPrintOk);
  EXPECT_EQ(read_host("FOTO.PRN"), file);
  EXPECT_FALSE(std::filesystem::exists(host("PRINT.DAT"))) << "the spool file is deleted";
  alerts_.clear();
  expect_failure(to_port(PrinterType::FotoFun, 1, "/dev/full"), tarvek::kPrintPaperEmpty, "Paper Empty");
  EXPECT_FALSE(std::filesystem::exists(host("PRINT.DAT")));
}

// A printer port that is a ppdev device is reached through the printer the
// parallel port device installs.
class RecordingPrinter : public pc::PrintSink {
 public:
  // The recorder keeps a reference to the test's vector, which lives until the test ends, well
  // after the print has finished.
  explicit RecordingPrinter(std::vector<uint8_t>& into) : into_(into) {}
  pc::PrintFault write(const uint8_t* data, size_t count) override {
    into_.insert(into_.end(), data, data + count);
    return pc::PrintFault::None;
  }
  pc::PrintFault close() override { return pc::PrintFault::None; }

 private:
  std::vector<uint8_t>& into_;
};

TEST_F(PrintDestinations, PpdevPortUsesTheInstalledPortPrinter) {
  std::vector<uint8_t> received;
  std::string opened;
  // The factory records the path it was asked to open and returns a recorder; it leaves the fault
  // argument unset.
  pc::set_port_printer_factory([&](const std::string& path, pc::PrintFault&) {
    opened = path;
    return std::make_unique<RecordingPrinter>(received);
  });
  auto file = print_to_file(tarvek::PrintJob{PrinterType::Pcl});
  EXPECT_EQ(to_port(PrinterType::Pcl, 1, "/dev/parport5"), tarvek::kPrintOk);
  EXPECT_EQ(opened, "/dev/parport5");
  EXPECT_EQ(received, file);
}

}  // namespace
