#!/bin/bash
# What a sixel terminal receives: the terminal front end asked for sixels
# draws a grabbed frame's graphics screen as one sixel image placed in the
# terminal (read back here from the raw bytes of the tmux pane by
# ImageMagick), goes back to the text screen afterwards, and gives the
# terminal its Alt setting back at the end.
# Usage: frontend_terminal_sixel.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "FAIL: tmux missing"; exit 1; }
[ -x /usr/bin/convert ] || { echo "FAIL: ImageMagick missing"; exit 1; }
work=$(mktemp -d)
sock="tarvek-six-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# shellcheck source=lib/tmux.sh
. "$here/lib/tmux.sh"
serial_configuration

start_recorded_terminal sixel
wait_for "Link:[QM-3]COM1" 100 || fail "no link to the simulated camera"
open_dialog M-g "Special processing" || fail "Alt-G opened no Grab dialog"
keys Delete 1 Tab A Tab F Tab A Tab Delete 0 Enter

# A whole sixel image in the pane's output.
wait_raw '\eP[0-9;]*q[^\e]*\e\\' || fail "no sixel image was sent"
# Once the output has been quiet for a second, the last image shows the whole screen.
wait_quiet
perl -0777 -ne 'my @all = /(\eP[0-9;]*q[^\e]*\e\\)/sg; print $all[-1]' raw.log >shown.six
perl -0777 -ne 'exit(/\e7\e\[[0-9]+;[0-9]+H\eP[0-9;]*q/s ? 0 : 1)' raw.log || fail "the image is not placed"
/usr/bin/convert shown.six shown.png 2>err.txt || { cat err.txt; fail "ImageMagick cannot read the image"; }
[ "$(/usr/bin/identify -format '%wx%h' shown.png)" = 640x480 ] || fail "the image is not the 640 x 480 screen"
[ "$(/usr/bin/identify -format '%k' shown.png)" -ge 8 ] || fail "the image has hardly any colours"

keys Escape
wait_for "Grab complete." 50 || fail "no text screen after the graphics screen"
keys C-c
wait_for "EXIT=0" 50 || fail "Ctrl-C did not end the program"
grep -qF $'\e[?1036r' raw.log || fail "the terminal's Alt setting was not given back"
echo PASS
