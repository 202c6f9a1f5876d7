#!/bin/bash
# The terminal front end in terminals of other sizes: at 80 x 24 it says that
# it needs 80 x 25 instead of showing a clipped screen (and types nothing the
# user types blind); grown to 80 x 25 it shows the whole screen, and in a
# larger terminal the screen sits in the middle.
# Usage: frontend_terminal_size.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "FAIL: tmux missing"; exit 1; }
work=$(mktemp -d)
sock="tarvek-size-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# shellcheck source=lib/tmux.sh
. "$here/lib/tmux.sh"

tmux -L "$sock" new-session -d -x 80 -y 24 \
  "cd '$work' && TERM=tmux-256color LANG=C.UTF-8 DISPLAY= '$bin' --frontend terminal; echo EXIT=\$?; sleep 60" ||
  fail "tmux did not start"

wait_for "needs a terminal of at least 80 x 25 characters" 50 || fail "no size message at 80 x 24"
wait_for "This one has 80 x 24." 10 || fail "the message does not give the size"
pane | grep -q "Status" && fail "a clipped screen is shown at 80 x 24"
# Keys typed now are not taken: the start-up warning stays.
keys Enter
sleep 0.5

tmux -L "$sock" resize-window -x 80 -y 25 || fail "tmux cannot resize"
wait_for "╚══" 50 || fail "no whole screen at 80 x 25"
lines=$(pane)
echo "$lines" | sed -n 1p | grep -q '^   \*  File  Camera' || fail "the menu bar is not on the first row"
echo "$lines" | sed -n 25p | grep -q '^╚═*╝$' || fail "the status frame's bottom is not on row 25"
echo "$lines" | grep -q "needs a terminal" && fail "the size message stays at 80 x 25"
echo "$lines" | grep -q "Hit any key to Continue" || fail "the start-up warning was answered blind"

# A larger terminal: the 80 x 25 screen in its middle.
tmux -L "$sock" resize-window -x 100 -y 31 || fail "tmux cannot resize"
sleep 1
lines=$(pane)
echo "$lines" | sed -n 4p | grep -q '^             \*  File  Camera' || fail "the screen is not centred in 100 x 31"
echo "$lines" | sed -n 28p | grep -q '^          ╚═*╝ *$' || fail "the status frame is not centred in 100 x 31"
keys Enter
wait_gone "Hit any key" 50 || fail "the start-up warning did not take Enter"

# Too small again, here in both directions.
tmux -L "$sock" resize-window -x 60 -y 20 || fail "tmux cannot resize"
wait_for "This one has 60 x 20." 50 || fail "no size message at 60 x 20"

keys C-c
wait_for "EXIT=0" 50 || fail "Ctrl-C did not end the program"
echo PASS
