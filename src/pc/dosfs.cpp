/*
 * Maps DOS paths onto host files through a table of drive letters, each with a host root and its
 * own current directory held as a list of components. resolve first turns a path into a drive and
 * normalised components. host_of then builds the host path by matching each component against the
 * host's entries without regard to case, and the file services are built on that pair. Failures
 * are turned from errno into DOS critical-error codes and passed to the installed handler. DosFind
 * reads a whole folder at once, filters and sorts it, then hands out the entries one by one.
 */
#include "pc/dosfs.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <map>

namespace pc {

namespace {

// cwd never holds "." or "..", because resolve has already applied them; change_directory and
// start_in_host_directory store names as the host spells them.
struct DriveState {
  std::string host_root;             // host folder of the drive's root
  std::vector<std::string> cwd;      // components of its current directory
};

// Created on first use with C: mapped to the host root, so a program that maps nothing still has
// one drive; unmap_all_drives returns to this state.
std::map<char, DriveState>& drives() {
  static std::map<char, DriveState> d = {{'C', DriveState{"/", {}}}};
  return d;
}
// The current drive as a letter; current_drive turns it into a number, e.g. 'C' - 'A' = 2.
char g_current = 'C';
CriticalErrorHandler g_crit;

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Compares byte by byte after ASCII upper-casing, so names of different length never match.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::vector<std::string> split(std::string_view p) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : p) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A '/' is added only when the text so far lacks one, so root "/" plus TMP gives "/TMP"; an empty
// root with no parts gives "/".
std::string join_host(const std::string& root, const std::vector<std::string>& parts) {
  std::string s = root;
  for (const auto& p : parts) {
    if (s.empty() || s.back() != '/') s.push_back('/');
    s += p;
  }
  return s.empty() ? "/" : s;
}

// The entry of folder whose name equals name without regard to case; the name
// itself when there is none (a file about to be created).
std::string match_component(const std::string& folder, const std::string& name) {
  // An exact-case hit costs a single stat, made before the folder is scanned. Otherwise the first
  // entry readdir returns that matches without regard to case is taken, so when two entries differ
  // only in case the choice follows the listing order.
  struct stat st {};
  std::string direct = join_host(folder, {name});
  if (::stat(direct.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (iequal(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

struct Resolved {
  char drive = 'C';
  std::vector<std::string> parts;  // DOS components after . and .. are applied
};

// A drive prefix is taken only when the first character is a letter. A relative path starts from
// that drive's own current directory. ".." at the root stays at the root, so C:\..\X resolves to
// the single part X. The result is nullopt only for an unmapped drive; nothing is checked against
// the host here.
std::optional<Resolved> resolve(std::string_view dos_path) {
  Resolved r;
  r.drive = g_current;
  if (dos_path.size() >= 2 && dos_path[1] == ':' && std::isalpha(static_cast<unsigned char>(dos_path[0]))) {
    r.drive = upper(dos_path[0]);
    dos_path.remove_prefix(2);
  }
  auto it = drives().find(r.drive);
  if (it == drives().end()) return std::nullopt;
  bool absolute = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/');
  if (!absolute) r.parts = it->second.cwd;
  for (auto& c : split(dos_path)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!r.parts.empty()) r.parts.pop_back();
      continue;
    }
    r.parts.push_back(c);
  }
  return r;
}

// resolve has already found the drive, so operator[] adds no entry. Each component is matched
// inside the folder built so far, so case is settled level by level: IMAGES\M42.QM4 can reach
// /images/m42.qm4. Names that match nothing are kept as given.
std::string host_of(const Resolved& r) {
  std::string folder = drives()[r.drive].host_root;
  for (const auto& p : r.parts) folder = join_host(folder, {match_component(folder, p)});
  return folder;
}

// A negative code marks an ordinary failure (critical_code_of_errno returns -1); nothing is told
// when no handler is installed.
void tell_critical(int code) {
  if (code >= 0 && g_crit) g_crit(code);
}

}  // namespace

// Remapping a letter resets that drive's current directory to its root. 'd' and 'D' name the same
// drive; the current drive is not changed.
void map_drive(char letter, const std::string& host_folder) {
  drives()[upper(letter)] = DriveState{host_folder, {}};
}

// C: is also made current again, since the previous current drive may no longer exist.
void unmap_all_drives() {
  drives().clear();
  drives()['C'] = DriveState{"/", {}};
  g_current = 'C';
}

bool drive_exists(char letter) { return drives().count(upper(letter)) != 0; }

void start_in_host_directory() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return;
  std::string cwd = buf;
  // The drive whose host root is the longest prefix of the working directory.
  char best = 0;
  size_t best_len = 0;
  for (auto& [letter, st] : drives()) {
    const std::string& root = st.host_root;
    // A root counts only when it ends at a component boundary: root /home/a matches /home/a and
    // /home/a/b but not /home/ab. With ">=", a later letter in the ordered map wins a tie in
    // length.
    bool prefix = cwd.compare(0, root.size(), root) == 0 &&
                  (root == "/" || cwd.size() == root.size() || cwd[root.size()] == '/');
    if (prefix && root.size() >= best_len) {
      best = letter;
      best_len = root.size();
    }
  }
  if (!best) return;
  g_current = best;
  // What follows the root becomes the component list: root /home/a with cwd /home/a/src/x gives
  // src and x. With root "/" the remainder starts after the slash.
  drives()[best].cwd = split(cwd.substr(best_len));
}

int current_drive() { return g_current - 'A'; }

// drive is a DOS drive number (0 = A); values outside 0..25 are refused before the letter is used.
bool set_current_drive(int drive) {
  char letter = static_cast<char>('A' + drive);
  if (drive < 0 || drive > 25 || !drive_exists(letter)) return false;
  g_current = letter;
  return true;
}

// A drive with no mapping still yields its root, e.g. Q:\. The components are joined with
// backslashes, so a cwd of WORK and IMAGES on C gives C:\WORK\IMAGES.
std::string current_directory(int drive) {
  char letter = drive < 0 ? g_current : static_cast<char>('A' + drive);
  std::string out = std::string(1, letter) + ":\\";
  auto it = drives().find(letter);
  if (it == drives().end()) return out;
  for (size_t i = 0; i < it->second.cwd.size(); ++i) {
    if (i) out += '\\';
    out += it->second.cwd[i];
  }
  return out;
}

std::optional<std::string> to_host(std::string_view dos_path) {
  auto r = resolve(dos_path);
  if (!r) return std::nullopt;
  return host_of(*r);
}

// errno is set here by hand: ENODEV for an unmapped drive, ENOENT for a missing target or one that
// is not a folder. The critical-error handler is not told.
bool change_directory(std::string_view dos_path) {
  auto r = resolve(dos_path);
  if (!r) {
    errno = ENODEV;
    return false;
  }
  std::string host = host_of(*r);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    errno = ENOENT;
    return false;
  }
  // Keep the names as the host spells them.
  std::vector<std::string> parts;
  // The components are matched again level by level, so the stored cwd uses the host's case and
  // later relative paths build on it.
  std::string folder = drives()[r->drive].host_root;
  for (const auto& p : r->parts) {
    std::string m = match_component(folder, p);
    parts.push_back(m);
    folder = join_host(folder, {m});
  }
  drives()[r->drive].cwd = parts;
  return true;
}

// An unmapped drive is told to the handler as kCritUnknownDrive. Any other mkdir failure reaches
// it only when its errno has a DOS code, e.g. EROFS gives kCritWriteProtected.
bool make_directory(std::string_view dos_path) {
  auto h = to_host(dos_path);
  if (!h) {
    tell_critical(kCritUnknownDrive);
    errno = ENODEV;
    return false;
  }
  if (::mkdir(h->c_str(), 0777) == 0) return true;
  tell_critical(critical_code_of_errno(errno, true));
  return false;
}

bool remove_file(std::string_view dos_path) {
  auto h = to_host(dos_path);
  if (!h) {
    tell_critical(kCritUnknownDrive);
    errno = ENODEV;
    return false;
  }
  // Same error pattern as make_directory.
  if (::unlink(h->c_str()) == 0) return true;
  tell_critical(critical_code_of_errno(errno, true));
  return false;
}

bool rename_file(std::string_view from, std::string_view to) {
  auto a = to_host(from);
  auto b = to_host(to);
  // An unmapped drive on either side sets ENODEV without telling the handler.
  if (!a || !b) {
    errno = ENODEV;
    return false;
  }
  if (std::rename(a->c_str(), b->c_str()) == 0) return true;
  tell_critical(critical_code_of_errno(errno, true));
  return false;
}

bool file_exists(std::string_view dos_path) {
  auto h = to_host(dos_path);
  struct stat st {};
  // True only for a regular file; a folder of that name or an unmapped drive gives false.
  return h && ::stat(h->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* dos_fopen(std::string_view dos_path, const char* mode) {
  auto h = to_host(dos_path);
  if (!h) {
    tell_critical(kCritUnknownDrive);
    errno = ENODEV;
    return nullptr;
  }
  FILE* f = std::fopen(h->c_str(), mode);
  if (!f) {
    // The mode decides whether an EIO counts as a write or a read error: "w", "a" or any '+'
    // counts as writing, so "r+" does too.
    bool writing = mode[0] == 'w' || mode[0] == 'a' || std::string_view(mode).find('+') != std::string_view::npos;
    tell_critical(critical_code_of_errno(errno, writing));
  }
  return f;
}

// Reads errno as the failed call left it, so it must run before anything else can change errno.
void note_io_error(bool writing) { tell_critical(critical_code_of_errno(errno, writing)); }

int drive_of(std::string_view dos_path) {
  // Only the colon is checked, not that the first character is a letter: "C:X" gives 2.
  if (dos_path.size() >= 2 && dos_path[1] == ':') return std::toupper(static_cast<unsigned char>(dos_path[0])) - 'A';
  return -1;
}

int64_t free_space(int drive) {
  char letter = drive < 0 ? g_current : static_cast<char>('A' + drive);
  auto it = drives().find(letter);
  if (it == drives().end()) {
    tell_critical(kCritUnknownDrive);
    return -1;
  }
  struct statvfs sv {};
  // Measures the file system that holds the drive's host root, whatever its current directory;
  // free bytes are the blocks free to unprivileged users times the fragment size.
  if (::statvfs(it->second.host_root.c_str(), &sv) != 0) {
    tell_critical(kCritDriveNotReady);
    return -1;
  }
  return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // DOS: "*.*" and "*" match everything; a pattern without a dot matches only
  // names without an extension.
  if (pattern == "*.*" || pattern == "*") return true;
  // Splits at the last dot, so A.B.C has base A.B and extension C; a name without a dot has an
  // empty extension.
  auto split_ext = [](std::string_view s) {
    size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) return std::pair{s, std::string_view{}};
    return std::pair{s.substr(0, dot), s.substr(dot + 1)};
  };
  // Within one part, '*' matches the rest of the part, and '?' matches one character or, past the
  // end of the name, nothing. "AB?" matches "AB", but "AB" against "ABC" fails at the final length
  // check.
  auto match_part = [](std::string_view p, std::string_view n) {
    size_t i = 0;
    for (; i < p.size(); ++i) {
      if (p[i] == '*') return true;
      if (i >= n.size()) {
        // Trailing '?' may match nothing, as in DOS.
        for (size_t j = i; j < p.size(); ++j)
          if (p[j] != '?' && p[j] != '*') return false;
        return true;
      }
      if (p[i] != '?' && upper(p[i]) != upper(n[i])) return false;
    }
    return i == n.size();
  };
  auto [pb, pe] = split_ext(pattern);
  auto [nb, ne] = split_ext(name);
  // Base and extension must both match: "A*" against ABC.TXT fails, because the pattern's empty
  // extension does not match TXT.
  return match_part(pb, nb) && match_part(pe, ne);
}

bool DosFind::first(std::string_view dos_pattern, uint8_t attrib, DosFindData& out) {
  entries_.clear();
  pos_ = 0;
  std::string pat(dos_pattern);
  size_t cut = pat.find_last_of("\\/:");
  std::string folder = cut == std::string::npos ? std::string() : pat.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? pat : pat.substr(cut + 1);
  if (mask.empty()) mask = "*.*";
  auto host = to_host(folder.empty() ? "." : folder);
  if (!host) {
    tell_critical(kCritUnknownDrive);
    return false;
  }
  // Resolved a second time only to learn whether the folder is a drive root; ".." is left out
  // there.
  auto where = resolve(folder.empty() ? "." : folder);
  bool at_root = where && where->parts.empty();
  DIR* d = ::opendir(host->c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || (name == ".." && at_root)) continue;
    // ".." is kept for a search that asks for directories, even when the mask would not match it.
    if (!wildcard_match(mask, name) && !(name == ".." && (attrib & kAttrDirectory))) continue;
    struct stat st {};
    std::string full = join_host(*host, {name});
    if (::stat(full.c_str(), &st) != 0) continue;
    DosFindData fd;
    fd.name = name;
    // Attributes come from the host: a folder gets the directory bit and anything else the archive
    // bit. A dot-name other than ".." is hidden, and no write access makes an entry read-only. The
    // system bit is never set.
    if (S_ISDIR(st.st_mode)) fd.attrib |= kAttrDirectory;
    else fd.attrib |= kAttrArchive;
    if (name.size() > 1 && name[0] == '.' && name != "..") fd.attrib |= kAttrHidden;
    if (::access(full.c_str(), W_OK) != 0) fd.attrib |= kAttrReadOnly;
    uint8_t special = fd.attrib & (kAttrHidden | kAttrSystem | kAttrDirectory);
    // An entry is dropped when it carries a hidden, system or directory bit that attrib does not
    // ask for; read-only and archive never filter. attrib 0 finds only entries that are neither
    // hidden nor folders.
    if ((special & ~attrib) != 0) continue;
    // Sizes beyond 32 bits are capped at 0xFFFFFFFF.
    fd.size = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    std::tm lt{};
    // The date and time are the modification time in local time.
    localtime_r(&st.st_mtime, &lt);
    fd.year = lt.tm_year + 1900;
    fd.month = lt.tm_mon + 1;
    fd.day = lt.tm_mday;
    fd.hour = lt.tm_hour;
    fd.minute = lt.tm_min;
    fd.second = lt.tm_sec;
    entries_.push_back(fd);
  }
  ::closedir(d);
  // Names are sorted by case-sensitive byte comparison; next then hands out the first entry, and
  // first returns false when nothing matched.
  std::sort(entries_.begin(), entries_.end(),
            [](const DosFindData& a, const DosFindData& b) { return a.name < b.name; });
  return next(out);
}

bool DosFind::next(DosFindData& out) {
  // Walks the snapshot taken by first, so later changes to the folder are not seen; it stays false
  // once exhausted, until first is called again.
  if (pos_ >= entries_.size()) return false;
  out = entries_[pos_++];
  return true;
}

void install_critical_error_handler(CriticalErrorHandler h) { g_crit = std::move(h); }

int critical_code_of_errno(int err, bool writing) {
  // Only device-type errors map to a code: ENOENT or EACCES give -1, so a missing file never
  // reaches the handler. EIO is split by the writing flag, and ENOMEDIUM is handled only where the
  // platform defines it.
  switch (err) {
    case EROFS: return kCritWriteProtected;
    case ENODEV: return kCritUnknownDrive;
    case ENXIO:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return kCritDriveNotReady;
    case EBADMSG: return kCritDataError;
    case EIO: return writing ? kCritWriteError : kCritReadError;
    default: return -1;
  }
}

}  // namespace pc
