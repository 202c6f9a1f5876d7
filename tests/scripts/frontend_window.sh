#!/bin/bash
# The window front end: opens (on SDL's offscreen driver, and on a virtual X
# display when xvfb-run is at hand, where it is the default front end), runs the
# program, and an interrupt ends it with the goodbye line on standard output.
# Usage: frontend_window.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*"; exit 1; }

# Runs the command line given (with stdin not a terminal, so that only a
# window can show the program), interrupts it, checks status and last line.
run_and_interrupt() {
  local label=$1
  shift
  "$@" </dev/null >out.txt 2>err.txt &
  local pid=$!
  sleep 1.5
  kill -0 $pid 2>/dev/null || { cat err.txt; fail "$label: ended on its own"; }
  kill -INT $pid
  wait $pid
  local rc=$?
  [ $rc = 0 ] || { cat err.txt; fail "$label: exit status $rc"; }
  tail -n 1 out.txt | grep -qx "Bye from the VARN TARVEK Camera Software" || fail "$label: no goodbye line"
}

run_and_interrupt offscreen env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= "$bin" --frontend window

if command -v xvfb-run >/dev/null; then
  # The default with a display: the window (a terminal front end could not
  # start here, stdin is no terminal).
  cat >run.sh <<EOS
#!/bin/bash
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
"$bin" </dev/null >out.txt 2>err.txt &
pid=\$!
sleep 2
kill -INT \$pid
wait \$pid
EOS
  xvfb-run -a -s '-screen 0 1280x1024x24' bash run.sh
  rc=$?
  [ $rc = 0 ] || { cat err.txt; fail "xvfb: exit status $rc"; }
  tail -n 1 out.txt | grep -qx "Bye from the VARN TARVEK Camera Software" || fail "xvfb: no goodbye line"
fi
echo PASS
