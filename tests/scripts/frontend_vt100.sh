#!/bin/bash
# The terminal front end as a stock xterm or a plain VT100 drives it: under
# TERM=vt100 there is no colour, so the monochrome scheme shows the current
# menu title and item in reverse video and hotkeys in bold; Alt arrives the
# ways xterm sends it (Latin-1 characters as UTF-8, 8-bit meta bytes, Esc
# prefix), and sequences the program does not know type nothing.
# Usage: frontend_vt100.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "FAIL: tmux missing"; exit 1; }
work=$(mktemp -d)
sock="tarvek-vt100-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# shellcheck source=lib/tmux.sh
. "$here/lib/tmux.sh"
attrs() { tmux -L "$sock" capture-pane -p -e; }

tmux -L "$sock" new-session -d -x 80 -y 25 \
  "cd '$work' && TERM=vt100 LANG=C.UTF-8 DISPLAY= '$bin' --frontend terminal; echo EXIT=\$?; sleep 60" ||
  fail "tmux did not start"
wait_for "Hit any key to Continue" 50 || fail "no start-up warning"
keys Enter
wait_gone "Hit any key" 50 || fail "the start-up warning did not take Enter"
attrs | grep -q '48;5;\|\[4[0-7]m' && fail "colours sent to a terminal without colour"

# The current menu title in reverse video, the other titles' hotkeys bold.
attrs | sed -n 1p | grep -q $'\e\\[7m \\* ' || fail "the current menu title is not in reverse video"
attrs | sed -n 1p | grep -q $'\e\\[1mF' || fail "the File hotkey is not bold"
keys Down
wait_for "About TARVEK" 50 || fail "Down opened no pull-down"
attrs | grep -q $'\e\\[7m About TARVEK' || fail "the current item is not in reverse video"
keys Escape
wait_gone "About TARVEK" 50 || fail "Esc did not close the pull-down"

# In a text field: sequences the program does not know type nothing, and End
# as a VT100-family terminal sends it in application mode (which the vt100
# description does not name) moves to the end. File > Create Directory.
keys Right Down
wait_for "Create Directory..." 50 || fail "no File menu"
keys C
wait_for "Directory Name:" 50 || fail "no Create Directory dialog"
keys -H 1b 5b 39 39 7e 1b 5b 32 30 30 7e 1b 5b 3c 30 3b 31 3b 31 4d 1b 4f 46
keys z
sleep 0.5
pane | grep -qE 'Directory Name: \.\\DATA[0-9]+z +║' || fail "the escape sequences typed something or End did not work"
keys Escape
wait_gone "Directory Name:" 50 || fail "Esc did not close the dialog"
keys Escape
sleep 0.3

# Alt-O (Open) three ways: xterm's default in UTF-8 ("ï"), an 8-bit meta
# byte, and Esc-prefixed.
i=0
for bytes in "c3 af" "ef" "1b 6f"; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  keys -H $bytes
  wait_for "Open Image" 50 || fail "Alt-O sent as $bytes opened nothing"
  keys Escape
  wait_gone "Open Image" 50 || fail "Esc did not close the chooser ($bytes)"
done

keys C-c
wait_for "EXIT=0" 50 || fail "Ctrl-C did not end the program"
echo PASS
