#!/bin/bash
# The window front end: opens (on SDL's offscreen driver, and on a virtual X
# display when xvfb-run is at hand, where it is the default front end), runs the
# program, and an interrupt ends it with the goodbye line on standard output.
# With no display at all it refuses at once with one line and status 1.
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

# No display and no driver asked for: status 1 within a second, one line.
timeout 1 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$bin" --frontend window </dev/null >out.txt 2>err.txt
rc=$?
[ $rc = 1 ] || { cat err.txt; fail "no display: exit status $rc, not 1"; }
[ "$(wc -l <err.txt)" = 1 ] || { cat err.txt; fail "no display: not one line of reason"; }
grep -q "no display" err.txt || { cat err.txt; fail "no display: the reason does not say so"; }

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
