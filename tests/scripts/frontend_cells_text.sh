#!/bin/bash
# Graphics screens in a terminal without pictures (tmux): the program's text
# shows as the terminal's own characters over the coloured cells.
#  - 80 x 25, focus mode with the simulated QM-3: the peak readout (small and
#    large) and its position are readable and are the maximum of the frame
#    saved then (read by astropy); the graphics menu's title and items are
#    readable and answer clicks; the contrast box shows its question in a
#    frame.
#  - 120 x 40, the image viewer after a grab: its readouts are readable; back
#    on the text screen the log says "Grab complete.".
# Usage: frontend_cells_text.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "FAIL: tmux missing"; exit 1; }
/usr/bin/python3 -c 'import astropy.io.fits' 2>/dev/null || { echo "FAIL: python3-astropy missing"; exit 1; }
work=$(mktemp -d)
sock="tarvek-cells-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  tmux -L "$sock-2" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# shellcheck source=lib/tmux.sh
. "$here/lib/tmux.sh"
serial_configuration

start_terminal --graphics cells --sim QM-3
wait_for "Link:[QM-3]COM1" 300 || fail "no link to the simulated camera"

# Focus: full frames, manual update, each frame saved on request as FITS.
open_dialog M-f "Readout type" || fail "Alt-F opened no Focus dialog"
keys Tab Tab Tab Tab F Tab M Tab Tab Y Enter
wait_for "Auto Grab Focus" 50 || fail "no Auto Grab Focus dialog"
keys Tab F Tab BSpace BSpace BSpace 0 Enter
wait_for "Bits per pixel" 50 || fail "no FITS options"
keys 1 Enter
wait_for "Note:Exp 1 (G=Save Space=NoSave)" 600 || fail "no first focus frame"
sleep 0.5
shown=$(pane)

# The readouts, small and large.
peak=$(echo "$shown" | sed -n 's/^.*Peak: *\([0-9][0-9]*\).*$/\1/p' | head -1)
px=$(echo "$shown" | sed -n 's/^ *X: *\([0-9][0-9]*\).*$/\1/p' | head -1)
py=$(echo "$shown" | sed -n 's/^ *Y: *\([0-9][0-9]*\).*$/\1/p' | head -1)
large=$(echo "$shown" | sed -n 1p | grep -o '[0-9][0-9]*' | head -1)
[ -n "$peak" ] || fail "no readable peak readout"
[ -n "$px" ] && [ -n "$py" ] || fail "no readable peak position"
[ "$large" = "$peak" ] || fail "the large peak readout ($large) is not the peak ($peak)"
echo "$shown" | grep -q "Frame: Full" || fail "no frame label"
echo "$shown" | grep -q "Update:Manual" || fail "no update label"
echo "$shown" | grep -q "AutoContrast" || fail "no contrast label"

# The graphics menu: its title in a frame; a click opens the list.
echo "$shown" | grep -q "│   Focus   ▼│" || fail "the menu title is not readable in its frame"
click_text "Focus" || fail "no menu title to click"
wait_for "Toggle Hot" 50 || fail "a click on the title did not open the list"
list=$(pane)
for item in Located "Full Frame" Planet Dim B-Spot Pause Contrast Update Grab eXit; do
  echo "$list" | grep -q "│$item *│" || fail "the menu item $item is not readable"
done
echo "$list" | grep -q "├─*┤" || fail "no separator in the list"
# Clicking "Grab" saves the frame shown, which ends the run of one frame.
click_text "Grab" || fail "no Grab item to click"
wait_for "AutoGrab Focus complete after 1 images." 100 || fail "a click on Grab did not save the frame"
[ -f AUTO.001 ] || fail "no frame saved"
read -r max col row < <(/usr/bin/python3 -c '
from astropy.io import fits
import numpy
d = fits.getdata("AUTO.001")
r, c = numpy.unravel_index(numpy.argmax(d), d.shape)
print(int(d.max()), c + 1, r + 1)')
[ "$peak" = "$max" ] || fail "the peak readout $peak is not the saved frame's maximum $max"
[ "$px" = "$col" ] && [ "$py" = "$row" ] || fail "the peak at $px, $py is not where the maximum is ($col, $row)"

# The contrast box of the next run, in a frame of its own.
open_dialog M-f "Readout type" || fail "no Focus dialog the second time"
keys Tab Tab Tab Tab Tab A Tab Tab N Enter
wait_for "Taking Exposure" 300 || fail "focus mode did not start again"
keys c
wait_for "│Contrast Auto/Manual (A/M)?_" 50 || fail "the contrast box's question is not readable in a frame"
keys Escape
wait_gone "Contrast Auto/Manual" 50 || fail "the contrast box stays"
keys Escape
wait_for "Status" 100 || fail "Esc did not leave focus mode"
keys C-c
wait_for "EXIT=" 100 || fail "Ctrl-C did not end the program"
tmux -L "$sock" kill-server
sock="$sock-2"

# The viewer in a larger terminal: the glyph grid of 640 x 480 (80 x 30) fits.
tmux -L "$sock" new-session -d -x 120 -y 40 \
  "cd '$work' && TERM=tmux-256color LANG=C.UTF-8 SDL_VIDEODRIVER=offscreen DISPLAY= '$bin' --frontend terminal --graphics cells --sim QM-3; echo EXIT=\$?; sleep 60" ||
  fail "tmux did not start at 120 x 40"
wait_for "Link:[QM-3]COM1" 300 || fail "no link at 120 x 40"
open_dialog M-g "Special processing" || fail "Alt-G opened no Grab dialog"
keys Tab N Tab F Tab A Enter
wait_for "│ Display  ▼│" 600 || fail "no framed image display with its menu"
keys x
wait_for "Boxsize: 11x11" 50 || fail "the viewer's box size is not readable"
view=$(pane)
for readout in "Pix:" "Value :" "AvgVal:" "Noise :" "Mag.  :" "See.:" "Sep. :" "Angle:"; do
  echo "$view" | grep -qF "$readout" || fail "the viewer readout \"$readout\" is not readable"
done
echo "$view" | grep -q "Value : *[0-9]" || fail "the pixel value is not a number"
echo "$view" | grep -q "│   X-Hairs   ▼│" || fail "the X-Hairs menu title is not readable"
# The readouts stand in the picture's left column: the 80 x 30 grid sits in
# the middle of the 120 columns.
at=$(locate "Pix:")
[ "${at% *}" = 20 ] || fail "the readouts are not at the picture's left edge (column ${at% *})"
keys Escape
sleep 0.5
keys Escape
wait_for "Grab complete." 100 || fail "no Grab complete. after the graphics screen"
keys C-c
wait_for "EXIT=" 100 || fail "Ctrl-C did not end the program"
echo PASS
