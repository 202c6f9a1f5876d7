#!/bin/bash
# The menus by hand in the terminal front end under tmux, as a user types
# them: the simulated QM-3 on COM1, Camera > Grab of 1 s with a dark frame,
# the photo display, the image parameters, and Exit asked twice about the
# unsaved image.
# Usage: menu_tmux.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

work=$(mktemp -d)
sock="tarvek-menu-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# shellcheck source=lib/tmux.sh
. "$(dirname "$0")/lib/tmux.sh"

cd "$work"
# A first run writes the configuration files; the link is then set to the
# serial port COM1, where --sim puts the simulated camera.
serial_configuration

start_terminal --sim QM-3

wait_for 'Link:[QM-3]COM1-115K' 300 || fail "no link to the simulated camera"
# Keys typed before start-up ends are discarded; the memory line comes last.
wait_for 'Free memory' 100 || fail "start-up did not end"
keys c
wait_for 'Grab...' 50 || fail "the Camera menu did not open"
keys g
wait_for 'Special processing' 50 || fail "no Grab dialog"
keys Delete 1 Tab a Tab f Tab p Enter
# The light frame's exposure takes a second; its download may be over before
# the pane is looked at again.
wait_for 'Taking light exposure...' 300 || fail "no light exposure"
# The photo display covers the text screen; Esc returns to the menus.
for ((i = 0; i < 300; i++)); do pane | grep -qF 'Status' || break; sleep 0.1; done
keys Escape
wait_for 'Grab complete.' 100 || fail "no Grab complete."
pane | grep -qF 'Saved:No' || fail "the new image is not marked unsaved"

keys M-i
wait_for 'Exposure: 1.00 Seconds' 50 || fail "no image parameters"
keys Enter
keys M-x
wait_for 'been saved. Do you want to quit?' 50 || fail "Exit did not ask about the image"
keys Enter
sleep 0.5
pane | grep -qF 'EXIT=' && fail "the program ended although the answer was No"
keys M-x
wait_for 'been saved. Do you want to quit?' 50 || fail "Exit did not ask again"
keys y Enter
wait_for 'EXIT=0' 100 || fail "the program did not end"
pane | grep -qF 'Bye from the VARN TARVEK Camera Software' || fail "no goodbye line"
echo PASS
