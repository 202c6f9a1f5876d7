/*
 * Reads a colour table file into a ColourTableFile. read_colour_table loads the whole file through
 * the DOS layer, then parse_colour_table checks the header (either of two titles), the family
 * word, the entry count, each entry's numbers and a closing End word. Any parse failure leaves ok
 * false. A file that could not be opened or read is marked unreadable rather than noted as a
 * format error, so callers can tell the two apart.
 */
#include "files/colour_table_file.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "files/file_error.h"
#include "pc/dosfs.h"

namespace tarvek {

namespace {

constexpr const char kOldHeader[] = "QM-3 Color Table";     // 16 characters
constexpr const char kNewHeader[] = "TARVEK Color Table";   // 18 characters
// Both headers are first compared over these 16 bytes. The longer one is then checked in full, and
// parsing starts after its 18 characters.
constexpr size_t kHeaderBytes = 16;

struct FamilyRule {
  const char* word;
  ColourFamily family;
  int max_count;
  int numbers;  // per entry
  int max_value;
};
// For example, MCGA allows up to 256 entries of three numbers 0..63 each, while an EGA entry is a
// single number.
constexpr FamilyRule kFamilies[] = {
    {"EGA", ColourFamily::Ega, 16, 1, 63},
    {"MCGA", ColourFamily::Mcga, 256, 3, 63},
    {"VGA", ColourFamily::Vga, 16, 3, 63},
    {"XVGA", ColourFamily::Xvga, 256, 3, 255},
};

// A whole number of the table: digits only, at most the limit.
bool read_number(std::istringstream& in, int max_value, int& value) {
  std::string word;
  // Words longer than five digits are refused before stoi, so the conversion cannot overflow an
  // int.
  if (!(in >> word) || word.empty() || word.size() > 5) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  value = std::stoi(word);
  return value <= max_value;
}

}  // namespace

const char* colour_family_name(ColourFamily f) {
  for (const FamilyRule& r : kFamilies) {
    if (r.family == f) return r.word;
  }
  return "";
}

ColourTableRead parse_colour_table(const std::string& bytes) {
  ColourTableRead r;
  if (bytes.size() < kHeaderBytes) return r;
  size_t at = kHeaderBytes;
  if (bytes.compare(0, kHeaderBytes, kOldHeader) != 0) {
    if (bytes.compare(0, kHeaderBytes, kNewHeader, kHeaderBytes) != 0) return r;
    // The longer header's last two characters.
    if (bytes.compare(0, sizeof kNewHeader - 1, kNewHeader) != 0) return r;
    at = sizeof kNewHeader - 1;
  }
  std::istringstream in(bytes.substr(at));
  std::string word;
  if (!(in >> word)) return r;
  const FamilyRule* rule = nullptr;
  for (const FamilyRule& f : kFamilies) {
    // Family words are distinct, so at most one rule matches even without a break.
    if (word == f.word) rule = &f;
  }
  if (!rule) return r;
  // The family is set before the count is checked, so a failed parse still reports the family the
  // file named.
  r.table.family = rule->family;
  int count = 0;
  if (!read_number(in, rule->max_count, count) || count < 1) return r;
  ColourTableFile t;
  t.family = rule->family;
  t.count = count;
  // For example, "VGA 2" needs 2×3 = 6 numbers, each at most 63. A seventh number would be read as
  // the closing word and fail the End check.
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < rule->numbers; ++k) {
      int v = 0;
      if (!read_number(in, rule->max_value, v)) return r;
      t.rgb[i][k] = static_cast<uint8_t>(v);
    }
  }
  if (!(in >> word) || word != "End") return r;
  r.table = t;
  r.ok = true;
  return r;
}

ColourTableRead read_colour_table(const std::string& dos_path) {
  begin_file_operation();
  ColourTableRead r;
  FILE* f = pc::dos_fopen(dos_path, "rb");
  if (!f) {
    note_library_error(errno);
    r.unreadable = true;
    return r;
  }
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  // The stream's error flag is read before fclose, since it cannot be queried after closing.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  // A disk error from the critical-error handler also makes the file unreadable. The flag was
  // reset by begin_file_operation.
  if (failed || disk_error_signalled()) {
    r.unreadable = true;
    return r;
  }
  r = parse_colour_table(bytes);
  // Only a content failure is noted as a format error, so file_error_reason words it as an invalid
  // format.
  if (!r.ok) note_format_error();
  return r;
}

}  // namespace tarvek
