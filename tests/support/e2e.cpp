/*
 * Runs the tarvek binary headless on a script inside a working folder and collects what it left
 * behind. run_tarvek writes the given files and the script into the folder, starts the program
 * there with its output on two pipes, and reads both pipes until they close or the deadline
 * passes. The returned RunResult reads dumped screens, PNGs and files back from that folder by
 * name. It deletes the folder when destroyed only if run_tarvek made it. read_png decodes a dumped
 * picture into one 32-bit word per pixel, for pixel checks in the tests.
 */
#include "support/e2e.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

namespace {
// The script is passed to the program by this relative name, so it is found only because the child
// first changes into the working folder.
constexpr char kScriptName[] = "e2e-script.txt";

// A missing file gives an empty string rather than an error, so screen() for a name the script
// never dumped makes the contains checks fail with an empty message.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put(const fs::path& p, const std::string& text) {
  std::ofstream o(p, std::ios::binary);
  o << text;
}

// mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
// template; an empty path reports failure, and run_tarvek turns that into an errno message.
fs::path make_work_dir() {
  std::string tmpl = (fs::temp_directory_path() / "tarvek-e2e-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  return fs::path(buf.data());
}
}  // namespace

// Order of choice: a non-empty TARVEK_BIN, then the TARVEK_BINARY build setting, then the plain
// name.
std::string binary() {
  if (const char* b = std::getenv("TARVEK_BIN"); b && *b) return b;
#ifdef TARVEK_BINARY
  return TARVEK_BINARY;
#else
  return "tarvek";
#endif
}

// The moved-from result loses its folder and ownership, so only one destructor can remove the
// folder.
RunResult::RunResult(RunResult&& o) noexcept { *this = std::move(o); }

RunResult& RunResult::operator=(RunResult&& o) noexcept {
  exit_status = o.exit_status;
  timed_out = o.timed_out;
  out = std::move(o.out);
  err = std::move(o.err);
  dir = std::move(o.dir);
  owns_dir_ = o.owns_dir_;
  o.dir.clear();
  o.owns_dir_ = false;
  return *this;
}

// A folder handed in through work_dir is never removed, and any value of TARVEK_E2E_KEEP keeps
// made ones for inspection; the error_code overload keeps a failed removal from throwing out of
// the destructor.
RunResult::~RunResult() {
  if (dir.empty() || !owns_dir_ || std::getenv("TARVEK_E2E_KEEP")) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A script step <Dump link> is read back as screen("link"), from link.txt.
std::string RunResult::screen(const std::string& name) const { return slurp(dir / (name + ".txt")); }

std::vector<std::string> RunResult::screen_rows(const std::string& name) const {
  std::vector<std::string> rows;
  std::istringstream in(screen(name));
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

bool RunResult::has_png(const std::string& name) const { return fs::exists(png(name)); }

std::string RunResult::file(const std::string& name) const { return slurp(dir / name); }

RunResult run_tarvek(const RunOptions& options) {
  RunResult r;
  // A caller's work_dir is used as it is and left in place afterwards.
  r.dir = options.work_dir.empty() ? make_work_dir() : options.work_dir;
  r.owns_dir_ = options.work_dir.empty();
  if (r.dir.empty()) {
    r.err = std::string("cannot make a working folder: ") + std::strerror(errno);
    return r;
  }
  // Files such as tarvek.cfg go in before the run; file() later reads the same name, so tests see
  // whatever the program wrote back.
  for (const auto& [name, content] : options.files) put(r.dir / name, content);
  put(r.dir / kScriptName, options.script);

  // Extra arguments follow the fixed ones, so {"--sim", "QM-4"} gives tarvek --headless --script
  // e2e-script.txt --sim QM-4.
  std::vector<std::string> argv_s = {binary(), "--headless", "--script", kScriptName};
  argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the raw pipe ends out of the program; the dup2 copies onto stdout and
  // stderr do not carry the flag, so only those survive execv.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    r.err = "pipe failed";
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    // Exit status 127 marks a child that could not change folder or start the program.
    if (chdir(r.dir.c_str()) != 0) _exit(127);
    // A headless run needs no display; keep SDL off any desktop in any case.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Without closing the write ends here, the pipes would never reach end of file, and the loop
  // would run until the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0) {
    // The time left is computed again on each pass, so poll never waits past the one overall
    // deadline however often it wakes.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.timed_out = true;
      // The killed child is reaped by the waitpid below; because it ended by a signal, exit_status
      // becomes -1.
      kill(pid, SIGKILL);
      break;
    }
    int n = poll(fds, 2, static_cast<int>(left.count()));
    // EINTR simply starts another pass; any other poll error stops reading, and the child is then
    // waited for without a deadline.
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are read too, so a pipe whose writer has gone still yields its last
      // bytes and then the zero read that closes it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Only a normal exit gives a real status; a timeout kill or a crash gives -1.
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool read_png(const fs::path& path, int& width, int& height, std::vector<uint32_t>& pixels) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words on a little-endian host
  // The buffer is sized from the header before decoding; stride 0 lets libpng use the packed row
  // width, width words per row, matching the y * w + x indexing in the tests.
  pixels.assign(static_cast<size_t>(img.width) * img.height, 0);
  if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  width = static_cast<int>(img.width);
  height = static_cast<int>(img.height);
  return true;
}

// Uses the defaults for everything else: no extra files, arguments or environment, and a fresh
// folder that is removed with the result.
RunResult run_script(const std::string& script, int timeout_seconds) {
  RunOptions o;
  o.script = script;
  o.timeout_seconds = timeout_seconds;
  return run_tarvek(o);
}

}  // namespace e2e
