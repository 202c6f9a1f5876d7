// tarvek-camsim: a simulated serial camera on a pseudo-terminal. It prints
// the terminal's path on its first line and serves until SIGINT or SIGTERM;
// TARVEK (or any serial program) opens that path as it would a COM port.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/serial_camera.h"

namespace {

// Set only by on_signal and tested by the serve loop and its write retries; the sig_atomic_t type
// lets the handler's store be seen whole.
volatile sig_atomic_t stop_requested = 0;

void on_signal(int) { stop_requested = 1; }

// This is the time base the camera is given for input, output and fault windows, and wall-clock
// changes don't move it. For example, tv_sec 5 with tv_nsec 250000000 gives 5250.
uint64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

struct SpeedName {
  speed_t code;
  int baud;
};
// Only these eight rates are recognized when the client's line speed is read back.
constexpr SpeedName kSpeeds[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                                 {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};

// Any other speed code gives 0, and the serve loop then leaves the camera's line rate as it was.
int baud_of(speed_t s) {
  for (const auto& e : kSpeeds) {
    if (e.code == s) return e.baud;
  }
  return 0;
}

void usage(FILE* to) {
  std::fprintf(to,
               "usage: tarvek-camsim --model NAME [--seed N] [--faults SPEC] [--rom HEX] [--old-firmware]\n"
               "                     [--max-baud N] [--corrupt-above N] [--pace]\n"
               "                     [--focal-length MM] [--seeing ARCSEC] [--defocus ARCSEC] [--ambient DEGC]\n"
               "                     [--camera-angle DEG] [--guide-rate X] [--declination DEG]\n"
               "                     [--backlash S] [--periodic-error ARCSEC]\n"
               "                     [--vignetting F] [--flat-panel E_PER_S] [--warm-pixels F]\n"
               "Models: QM-1X, QM-2, QM-3, QM-X, UNSUPPORTED (reports camera code 7).\n"
               "Faults: comma-separated drop=P, corrupt=P, nak=P, can=P, silent=P, badlen=P,\n"
               "        delay=P[:MS], unplug=A-B, powerlow=A-B (ms since start), only=C/C/..., seed=N.\n"
               "Prints the pseudo-terminal's path on the first line, then serves until stopped.\n");
}

// The whole string must parse with no range error, and null or empty input is refused. In base 16,
// as --rom uses, "1A2B" is accepted, and strtoull also takes a "0x" prefix there.
bool number(const char* s, unsigned long long& out, int base = 10) {
  if (!s || !*s) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(s, &end, base);
  return errno == 0 && end && *end == '\0';
}

// Trailing text is refused, so "2.5x" fails while "2.5" and "-3" pass; range checks are left to
// each option.
bool real(const char* s, double& out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end && *end == '\0';
}

}  // namespace

// Options fill a SerialCameraOptions, which is then checked before any terminal is opened. Every
// usage error exits with 2 and every system error with 1.
int main(int argc, char** argv) {
  sim::SerialCameraOptions o;
  bool have_model = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options that take a value move i past it only after that value is accepted; flags such as
    // --pace leave i alone.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    double d = 0.0;
    // Every bad-value exit shares this message and status 2.
    auto bad = [&]() {
      std::fprintf(stderr, "tarvek-camsim: bad or missing value for %s\n", a.c_str());
      return 2;
    };
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--model") {
      if (!v) return bad();
      o.model = v, have_model = true, ++i;
    } else if (a == "--seed") {
      if (!number(v, n)) return bad();
      o.seed = n, ++i;
    } else if (a == "--faults") {
      if (!v) return bad();
      o.faults = v, ++i;
    } else if (a == "--rom") {
      // The value is read as hex and capped at 0xFFFF so the cast to uint16_t keeps it whole.
      if (!number(v, n, 16) || n > 0xFFFF) return bad();
      o.rom_version = static_cast<uint16_t>(n), ++i;
    } else if (a == "--old-firmware") {
      o.old_firmware = true;
    } else if (a == "--max-baud") {
      // The cap of 1000000 keeps the cast to int in range.
      if (!number(v, n) || n > 1000000) return bad();
      o.max_working_baud = static_cast<int>(n), ++i;
    } else if (a == "--corrupt-above") {
      if (!number(v, n) || n > 1000000) return bad();
      o.corrupt_above_baud = static_cast<int>(n), ++i;
    } else if (a == "--pace") {
      o.pace_at_baud = true;
    } else if (a == "--focal-length") {
      if (!real(v, d) || d <= 0) return bad();
      o.world.optics.focal_length_mm = d, ++i;
    } else if (a == "--seeing") {
      if (!real(v, d) || d <= 0) return bad();
      o.world.optics.seeing_fwhm_arcsec = d, ++i;
    } else if (a == "--defocus") {
      if (!real(v, d) || d < 0) return bad();
      o.world.optics.defocus_arcsec = d, ++i;
    } else if (a == "--ambient") {
      if (!real(v, d)) return bad();
      o.world.ambient_c = d, ++i;
    } else if (a == "--vignetting") {
      if (!real(v, d) || d < 0 || d >= 1) return bad();
      o.world.optics.vignetting = d, ++i;
    } else if (a == "--flat-panel") {
      if (!real(v, d) || d < 0) return bad();
      o.world.optics.flat_panel_e_per_s = d, ++i;
    } else if (a == "--warm-pixels") {
      if (!real(v, d) || d < 0 || d > 1) return bad();
      o.world.optics.warm_pixel_fraction = d, ++i;
    } else if (a == "--camera-angle") {
      if (!real(v, d)) return bad();
      o.world.optics.camera_angle_deg = d, ++i;
    } else if (a == "--guide-rate") {
      if (!real(v, d) || d <= 0) return bad();
      o.world.mount.guide_rate = d, ++i;
    } else if (a == "--declination") {
      if (!real(v, d) || d < -89 || d > 89) return bad();
      o.world.mount.declination_deg = d, ++i;
    } else if (a == "--backlash") {
      if (!real(v, d) || d < 0) return bad();
      o.world.mount.dec_backlash_s = d, ++i;
    } else if (a == "--periodic-error") {
      if (!real(v, d) || d < 0) return bad();
      o.world.mount.pe_amplitude = d, ++i;
    } else {
      std::fprintf(stderr, "tarvek-camsim: unknown option %s\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (!have_model) {
    usage(stderr);
    return 2;
  }
  // The model is checked before the camera is built, so an unknown name never reaches
  // SerialCamera.
  if (!sim::is_serial_model(o.model)) {
    std::fprintf(stderr, "tarvek-camsim: %s is not a serial camera model this simulator knows\n", o.model.c_str());
    return 2;
  }
  sim::SerialCamera camera(o);
  // A malformed fault spec only shows up once the camera has parsed it in its constructor.
  if (!camera.faults_ok()) {
    std::fprintf(stderr, "tarvek-camsim: %s\n", camera.faults_error().c_str());
    return 2;
  }

  // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("tarvek-camsim: pseudo-terminal");
    return 1;
  }
  const char* slave_name = ptsname(master);
  if (!slave_name) {
    std::perror("tarvek-camsim: ptsname");
    return 1;
  }
  const std::string path = slave_name;
  // Holding the slave open ourselves keeps the master readable while no
  // client has it open, and lets us set the line up before anyone comes.
  const int keep_slave = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (keep_slave < 0) {
    std::perror("tarvek-camsim: open slave");
    return 1;
  }
  // Raw mode passes every byte untouched, with no echo, line editing or CR/LF mapping, and the
  // line starts at 9600 baud until the client sets its own rate.
  termios tio{};
  tcgetattr(keep_slave, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(keep_slave, TCSANOW, &tio);
  // With a nonblocking master, a read never stalls the loop, and a full terminal buffer comes back
  // as EAGAIN, which the write loop waits out.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Without this, a write after the other end goes away could raise SIGPIPE and end the process.
  signal(SIGPIPE, SIG_IGN);

  camera.advance(monotonic_ms());  // fault windows count from here
  // The path is printed only once the line is set up and the camera's clock has started. It is
  // flushed because stdout is fully buffered when it goes to a pipe.
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);

  uint8_t buf[4096];
  while (!stop_requested) {
    uint64_t now = monotonic_ms();
    int wait_ms = 20;
    // The wait is capped at 20 ms and shortened to the camera's next timed output. For example,
    // next at now+7 gives 7 ms, now+50 gives 20 ms, and a time already past gives 0, so poll
    // returns at once.
    if (auto next = camera.next_ready_ms()) wait_ms = *next > now ? static_cast<int>(std::min<uint64_t>(*next - now, 20)) : 0;
    pollfd p{master, POLLIN, 0};
    const int r = poll(&p, 1, wait_ms);
    // The clock is read again after poll so that incoming bytes are stamped with their arrival
    // time.
    now = monotonic_ms();
    // The line rate is what the client last set on its end of the terminal;
    // read after the bytes arrived so that they are heard at that rate.
    termios now_tio{};
    if (tcgetattr(keep_slave, &now_tio) == 0) {
      const int baud = baud_of(cfgetospeed(&now_tio));
      if (baud) camera.host_line_rate(baud);
    }
    if (r > 0 && (p.revents & POLLIN)) {
      // At most 4096 bytes are read per pass; anything left keeps the master readable, and the
      // next pass takes it.
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) camera.from_host(buf, static_cast<size_t>(n), now);
    }
    size_t out;
    // The camera is drained until it has nothing more for now. The same buffer is reused for
    // output, since the input was already handed over.
    while ((out = camera.to_host(buf, sizeof buf, now)) > 0) {
      size_t done = 0;
      // Partial writes resume from done. On EAGAIN, EINTR or a zero return, the loop waits up to
      // 10 ms for room. Any other error drops the rest of this chunk, and a stop request abandons
      // it.
      while (done < out && !stop_requested) {
        const ssize_t w = write(master, buf + done, out - done);
        if (w > 0) {
          done += static_cast<size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
          break;
        } else {
          pollfd q{master, POLLOUT, 0};
          poll(&q, 1, 10);
        }
      }
    }
    // Advancing after I/O moves the camera's timed state to the moment these bytes were handled.
    camera.advance(now);
  }
  close(keep_slave);
  close(master);
  return 0;
}
