// Printer destinations of the host, and what a port printer's status byte
// means when the printer does not become ready.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pc/print_port.h"

namespace {

using pc::PrintFault;

// A clear bit 4 gives Offline whatever the other bits are. With bit 4 set, bit 5 gives PaperOut
// even when bit 0 is set (0x31), bit 0 gives Timeout, and bit 3 gives IoError. 0x90 is no fault,
// while 0x10 and 0xD0 are Unknown.
TEST(PrinterStatus, EachBitGivesItsFault) {
  struct Case {
    uint8_t status;
    PrintFault fault;
  };
  const Case cases[] = {
      {0x90, PrintFault::None},     {0x80, PrintFault::Offline},  {0x00, PrintFault::Offline},
      {0x30, PrintFault::PaperOut}, {0x31, PrintFault::PaperOut}, {0x11, PrintFault::Timeout},
      {0x18, PrintFault::IoError},  {0x10, PrintFault::Unknown},  {0xD0, PrintFault::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    EXPECT_EQ(pc::fault_of_printer_status(c.status), c.fault);
  }
}

TEST(PrintDestination, BytesReachACommandInOrder) {
  const auto out = std::filesystem::temp_directory_path() / "tarvek_print_port_test.out";
  std::filesystem::remove(out);
  PrintFault fault;
  // A destination starting with | sends the bytes to a shell command, here cat writing to the
  // output file.
  auto sink = pc::open_print_destination("|cat > '" + out.string() + "'", fault);
  ASSERT_NE(sink, nullptr);
  std::vector<uint8_t> bytes(10000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  // Splitting the data into 3 and 9997 bytes checks that separate writes arrive in order. The
  // values are i * 13 truncated to a byte.
  EXPECT_EQ(sink->write(bytes.data(), 3), PrintFault::None);
  EXPECT_EQ(sink->write(bytes.data() + 3, bytes.size() - 3), PrintFault::None);
  EXPECT_EQ(sink->close(), PrintFault::None);
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, bytes);
  std::filesystem::remove(out);
}

TEST(PrintDestination, FaultsStick) {
  PrintFault fault;
  // Writing to /dev/full fails for lack of space, which is reported as PaperOut. The fault then
  // stays for later writes and for close.
  auto sink = pc::open_print_destination("/dev/full", fault);
  ASSERT_NE(sink, nullptr);
  std::vector<uint8_t> block(5000, 1);
  EXPECT_EQ(sink->write(block.data(), block.size()), PrintFault::PaperOut);
  EXPECT_EQ(sink->write(block.data(), 1), PrintFault::PaperOut);
  EXPECT_EQ(sink->close(), PrintFault::PaperOut);
  // An empty destination opens nothing and sets fault to Offline.
  EXPECT_EQ(pc::open_print_destination("", fault), nullptr);
  EXPECT_EQ(fault, PrintFault::Offline);
}

}  // namespace
