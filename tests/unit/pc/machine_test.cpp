/*
 * Exercises the emulated PC pieces a DOS program relies on: the keyboard ring and its key words,
 * the extended and conventional memory budgets, DOS paths and file searches mapped onto a host
 * directory, critical-error reporting, and the fake clock with the speaker timed by it. The
 * keyboard and the drive table are process-wide state: keyboard tests take pc::keyboard() under
 * the FakeMachine fixture, and DosFiles maps drive D to a fresh temporary tree in SetUp and unmaps
 * it in TearDown before deleting the tree. Tests that install a clock or an error handler remove
 * it before returning.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "pc/clock.h"
#include "pc/dosfs.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/speaker.h"
#include "support/fake_machine.h"

namespace {

// ---- keyboard ----

class KeyboardRing : public testing_support::FakeMachine {};

// The ring takes fifteen entries, 0x1E61 through 0x1E6F, and refuses a sixteenth. peek leaves the
// first key queued, and reads return the keys in the order they were pushed.
TEST_F(KeyboardRing, HoldsFifteenKeysInOrder) {
  pc::Keyboard& kb = pc::keyboard();
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(kb.push(static_cast<uint16_t>(0x1E61 + i)));
  EXPECT_FALSE(kb.push(0x1E00)) << "the sixteenth key does not fit";
  EXPECT_EQ(kb.pending(), 15);
  EXPECT_EQ(*kb.peek(), 0x1E61);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kb.read_key(), 0x1E61 + i);
  EXPECT_FALSE(kb.key_available());
}

// The order of calls matters here: program_waiting turns true only after key_available finds the
// buffer empty. A peek on an empty buffer does not set it, and pushing a key clears it.
TEST_F(KeyboardRing, WaitingIsReportedOnlyAfterAnEmptyKeyTest) {
  pc::Keyboard& kb = pc::keyboard();
  kb.push(pc::key::kEnter);
  kb.read_key();
  EXPECT_FALSE(kb.program_waiting());
  EXPECT_FALSE(kb.peek().has_value());
  EXPECT_FALSE(kb.program_waiting()) << "an abort test is no wait for input";
  EXPECT_FALSE(kb.key_available());
  EXPECT_TRUE(kb.program_waiting());
  kb.push(pc::key::kEsc);
  EXPECT_FALSE(kb.program_waiting());
}

// A key word holds the scan code in its high byte and the character in its low byte, so 'a' gives
// 0x1E61. Alt keys have a zero low byte, which is why alt_letter_of(0x2D78) gives 0. Lowercase 'f'
// maps like 'F'. Alt digits run from 0x78 for '1' to 0x81 for '0', ten codes in all.
TEST(KeyWords, ScanCodesOfTheUsLayout) {
  EXPECT_EQ(pc::key::alt_letter('X'), 0x2D00);
  EXPECT_EQ(pc::key::alt_letter('f'), 0x2100);
  EXPECT_EQ(pc::key::alt_letter_of(0x2D00), 'X');
  EXPECT_EQ(pc::key::alt_letter_of(0x2D78), 0) << "a plain x is no Alt key";
  EXPECT_EQ(pc::key::from_char('a'), 0x1E61);
  EXPECT_EQ(pc::key::from_char('A'), 0x1E41);
  EXPECT_EQ(pc::key::from_char('1'), 0x0231);
  EXPECT_EQ(pc::key::from_char(' '), 0x3920);
  EXPECT_EQ(pc::key::ctrl_letter('c'), 0x2E03);
  EXPECT_EQ(pc::key::alt_digit('1'), 0x7800);
  EXPECT_EQ(pc::key::alt_digit('0'), 0x8100);
  EXPECT_EQ(pc::key::function_key(1), pc::key::kF1);
  EXPECT_EQ(pc::key::function_key(10), pc::key::kF10);
}

// ---- memory ----

TEST(ExtendedMemory, AllocateMoveReallocateFree) {
  pc::Memory m;
  // The arguments are the conventional budget in bytes, whether an XMS driver is present, and the
  // extended size in KB, which the 600 * 1024 offsets below rely on.
  m.configure(100000, true, 1000);
  uint32_t largest = 0, total = 0;
  ASSERT_TRUE(m.xms_query(largest, total));
  EXPECT_EQ(largest, 1000u);
  // A handle of 0 means the allocation failed.
  uint16_t h = m.xms_alloc(600);
  ASSERT_NE(h, 0);
  EXPECT_EQ(m.xms_alloc(500), 0) << "only 400 KB left";
  std::vector<uint16_t> out(4, 0), in{1, 2, 3, 4};
  pc::XmsMove put;
  put.length = 8;
  put.source_pointer = in.data();
  put.dest_handle = h;
  // 600 * 1024 - 8 = 614392, so the four 16-bit words fill the last 8 bytes of the block.
  put.dest_offset = 600 * 1024 - 8;
  ASSERT_TRUE(m.xms_move(put));
  // Growing the block to 900 KB must keep those last 8 bytes readable at the same offset.
  ASSERT_TRUE(m.xms_realloc(h, 900));
  pc::XmsMove get;
  get.length = 8;
  get.source_handle = h;
  get.source_offset = 600 * 1024 - 8;
  get.dest_pointer = out.data();
  ASSERT_TRUE(m.xms_move(get));
  EXPECT_EQ(out, in) << "reallocation keeps the contents";
  // 900 * 1024 - 4 = 921596, so an 8-byte read would end 4 bytes past the block.
  get.source_offset = 900 * 1024 - 4;
  EXPECT_FALSE(m.xms_move(get)) << "past the end of the block";
  EXPECT_TRUE(m.xms_free(h));
  EXPECT_FALSE(m.xms_free(h));
  m.xms_query(largest, total);
  // After the free, the largest free block is the full 1000 KB again.
  EXPECT_EQ(largest, 1000u);
}

TEST(ExtendedMemory, AbsentDriverAndConventionalBudget) {
  pc::Memory m;
  m.configure(50000, false, 0);
  EXPECT_FALSE(m.xms_present());
  EXPECT_EQ(m.xms_alloc(1), 0);
  void* a = m.far_alloc(30000);
  ASSERT_NE(a, nullptr);
  // 50000 - 30000 leaves 20000, so asking for 20001 fails by one byte.
  EXPECT_EQ(m.far_free_bytes(), 20000u);
  EXPECT_EQ(m.far_alloc(20001), nullptr);
  void* b = m.far_realloc(a, 40000);
  ASSERT_NE(b, nullptr);
  // After the grow, only 40000 bytes are charged; the old 30000 are not counted as well.
  EXPECT_EQ(m.far_free_bytes(), 10000u);
  m.far_free(b);
  EXPECT_EQ(m.far_free_bytes(), 50000u);
}

// ---- DOS files ----

class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarvek-dosfs-XXXXXX";
    // mkdtemp fills in the XXXXXX of tmpl in place, and the file names below mix upper and lower
    // case on purpose.
    root_ = mkdtemp(tmpl);
    ::mkdir((root_ + "/Images").c_str(), 0777);
    std::ofstream(root_ + "/Images/M42.QM4") << "pixels";
    std::ofstream(root_ + "/Images/m31.qm4") << "x";
    std::ofstream(root_ + "/Images/notes.txt") << "y";
    std::ofstream(root_ + "/Images/README") << "z";
    pc::unmap_all_drives();
    pc::map_drive('D', root_);
    // Drives are numbered from A = 0, so 3 is the D just mapped.
    ASSERT_TRUE(pc::set_current_drive(3));
  }
  void TearDown() override {
    // The drive is unmapped before the directory is removed, so no mapping points at a deleted
    // tree.
    pc::unmap_all_drives();
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string root_;
};

TEST_F(DosFiles, PathsMapWithBackslashesAndWithoutRegardToCase) {
  // Each path part is matched regardless of case, and the result uses the host's spelling.
  EXPECT_EQ(*pc::to_host("D:\\IMAGES\\m42.qm4"), root_ + "/Images/M42.QM4");
  EXPECT_EQ(*pc::to_host("d:/images/M31.QM4"), root_ + "/Images/m31.qm4");
  // When the last part does not exist, the directories still resolve and the new name keeps the
  // spelling it was given.
  EXPECT_EQ(*pc::to_host("D:\\IMAGES\\NEW.QM4"), root_ + "/Images/NEW.QM4") << "a new file keeps its spelling";
  EXPECT_FALSE(pc::to_host("Q:\\X").has_value());
  ASSERT_TRUE(pc::change_directory("\\images"));
  EXPECT_EQ(pc::current_directory(), "D:\\Images");
  EXPECT_EQ(*pc::to_host("m42.QM4"), root_ + "/Images/M42.QM4");
  // A .. at the drive's root stays at the root, so the extra climbs are ignored.
  EXPECT_EQ(*pc::to_host("..\\IMAGES\\..\\..\\..\\images\\README"), root_ + "/Images/README")
      << "no path climbs above the drive's root";
  FILE* f = pc::dos_fopen("M42.qm4", "rb");
  ASSERT_NE(f, nullptr);
  char buf[7] = {};
  EXPECT_EQ(std::fread(buf, 1, 6, f), 6u);
  std::fclose(f);
  EXPECT_STREQ(buf, "pixels");
  EXPECT_FALSE(pc::change_directory("\\nothere"));
}

TEST_F(DosFiles, FindFirstAndNextWithWildcards) {
  struct Case {
    const char* pattern;
    uint8_t attrib;
    std::vector<std::string> names;
  };
  // The expected orders put uppercase names before lowercase ones, which is byte order.
  // Directories are listed only when kAttrDirectory is asked for, so the first D:\*.* finds
  // nothing.
  const Case cases[] = {
      {"D:\\IMAGES\\*.QM4", 0, {"M42.QM4", "m31.qm4"}},
      {"D:\\IMAGES\\*.*", 0, {"M42.QM4", "README", "m31.qm4", "notes.txt"}},
      {"D:\\IMAGES\\M?2.*", 0, {"M42.QM4"}},
      {"D:\\IMAGES\\*", 0, {"M42.QM4", "README", "m31.qm4", "notes.txt"}},
      {"D:\\*.*", 0, {}},
      {"D:\\*.*", pc::kAttrDirectory, {"Images"}},
  };
  for (const auto& c : cases) {
    pc::DosFind find;
    pc::DosFindData fd;
    std::vector<std::string> got;
    // first starts the search, and next continues it until it returns false.
    for (bool ok = find.first(c.pattern, c.attrib, fd); ok; ok = find.next(fd)) got.push_back(fd.name);
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  pc::DosFind find;
  pc::DosFindData fd;
  ASSERT_TRUE(find.first("D:\\IMAGES\\M42.QM4", 0, fd));
  EXPECT_EQ(fd.size, 6u);
  EXPECT_FALSE(fd.attrib & pc::kAttrDirectory);
}

TEST(Wildcards, DosMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "README", true},   {"*.QM4", "m42.qm4", true}, {"*.QM?", "M42.QM", true},
      {"*.QM4", "M42.QM5", false}, {"M*.*", "NGC.QM4", false}, {"????.TXT", "NOTE.TXT", true},
      {"????.TXT", "NOTES.TXT", false}, {"*", "A.B", true}, {"*.", "README", true},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosFiles, CriticalErrorsReachTheHandler) {
  int seen = -1;
  pc::install_critical_error_handler([&](int code) { seen = code; });
  // An unmapped drive is reported to the handler as kCritUnknownDrive.
  EXPECT_EQ(pc::dos_fopen("Q:\\FILE.TXT", "wb"), nullptr);
  EXPECT_EQ(seen, pc::kCritUnknownDrive);
  seen = -1;
  EXPECT_EQ(pc::dos_fopen("D:\\NOPE\\FILE.TXT", "rb"), nullptr);
  EXPECT_EQ(seen, -1) << "a missing file is an ordinary failure";
  EXPECT_EQ(pc::critical_code_of_errno(EROFS, true), pc::kCritWriteProtected);
  EXPECT_EQ(pc::critical_code_of_errno(EIO, true), pc::kCritWriteError);
  EXPECT_EQ(pc::critical_code_of_errno(EIO, false), pc::kCritReadError);
  // The second argument tells whether the access was a write; ENOSPC maps to no critical code at
  // all.
  EXPECT_EQ(pc::critical_code_of_errno(ENOSPC, true), -1);
  // The handler's lambda holds seen by reference, so it is removed before seen goes out of scope.
  pc::install_critical_error_handler(nullptr);
  EXPECT_GT(pc::free_space(3), 0);
  // Drive 20 is not mapped, so free_space returns -1.
  EXPECT_EQ(pc::free_space(20), -1);
}

// ---- clock and speaker ----

TEST(FakeClockDevice, TicksFollowTheTimeOfDay) {
  pc::FakeClock c;
  c.set({2001, 1, 1}, 0, 0, 0);
  EXPECT_EQ(c.bios_ticks(), 0u);
  c.set({2001, 1, 1}, 1, 0, 0);
  // 3600 s × 18.2065 = 65543.4 ticks, truncated to 65543.
  EXPECT_EQ(c.bios_ticks(), 65543u);  // 3600 s x 18.2065
  c.set({2001, 1, 1}, 23, 59, 59, 99);
  EXPECT_EQ(c.bios_ticks(), pc::kTicksPerDay - 1);
  c.advance_ms(10);
  // Advancing 10 ms from 23:59:59.99 reaches midnight, so the tick count wraps to 0.
  EXPECT_EQ(c.bios_ticks(), 0u);
  EXPECT_EQ(c.date().day, 1) << "the BIOS date does not advance by itself";
}

TEST(Speaker, TonesTakeTheirTime) {
  pc::FakeClock c;
  // With the fake clock installed, tone and silence advance it instead of sleeping: 200 + 20 = 220
  // ms. It is removed at the end because it lives on this test's stack.
  pc::install_clock(&c);
  pc::speaker().start_recording();
  uint64_t t0 = c.monotonic_ms();
  pc::speaker().tone(440, 200);
  pc::speaker().silence(20);
  EXPECT_EQ(c.monotonic_ms() - t0, 220u);
  ASSERT_EQ(pc::speaker().recorded().size(), 2u);
  EXPECT_EQ(pc::speaker().recorded()[0].hz, 440);
  pc::install_clock(nullptr);
}

}  // namespace

namespace {

// skip_to_char(27) drops the keys ahead of the first Esc, so a, Up, Esc, b leaves Esc, b. With no
// Esc queued, it returns false and changes nothing.
TEST_F(KeyboardRing, SkipToCharDropsOnlyTheKeysAheadOfIt) {
  pc::Keyboard& kb = pc::keyboard();
  kb.push(pc::key::from_char('a'));
  kb.push(pc::key::kUp);
  EXPECT_FALSE(kb.skip_to_char(27));
  EXPECT_EQ(kb.pending(), 2) << "nothing changes without an Esc";
  kb.push(pc::key::kEsc);
  kb.push(pc::key::from_char('b'));
  EXPECT_TRUE(kb.skip_to_char(27));
  EXPECT_EQ(kb.pending(), 2);
  EXPECT_EQ(kb.read_key(), pc::key::kEsc);
  EXPECT_EQ(kb.read_key(), pc::key::from_char('b'));
}

}  // namespace
