#!/bin/bash
# The terminal front end under tmux: it draws the 80 x 25 PC screen in 256
# colours, takes keys, and Ctrl-C ends the program with its goodbye line.
# Usage: frontend_tmux.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

work=$(mktemp -d)
sock="tarvek-fe-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# shellcheck source=lib/tmux.sh
. "$(dirname "$0")/lib/tmux.sh"

cd "$work"
tmux -L "$sock" new-session -d -x 100 -y 30 \
  "cd '$work' && TERM=tmux-256color LANG=C.UTF-8 SDL_VIDEODRIVER=offscreen DISPLAY= '$bin' --frontend terminal; echo EXIT=\$?; sleep 60" \
  || fail "tmux did not start"

# The screen is drawn with 256-colour pairs across 80 columns of 25 rows.
drawn=0
for ((i = 0; i < 50; i++)); do
  if tmux -L "$sock" capture-pane -p -e | grep -q '48;5;'; then drawn=1; break; fi
  sleep 0.1
done
[ $drawn = 1 ] || fail "no coloured screen drawn"
rows=$(tmux -L "$sock" capture-pane -p -e | grep -c '48;5;')
[ "$rows" -ge 25 ] || fail "only $rows coloured rows"

# Keys go in and the program keeps running (an arrow key and Esc are
# harmless anywhere).
tmux -L "$sock" send-keys Down
tmux -L "$sock" send-keys Escape
sleep 0.3
tmux -L "$sock" capture-pane -p | grep -q 'EXIT=' && fail "the program ended on plain keys"

# Once the menu bar is there: the PC's box characters show as Unicode, the
# colours are the PC's (blue screen, grey menu bar), an arrow key opens a
# pull-down with a single-line frame, and an Alt-letter (sent Esc-prefixed,
# as terminals send Alt) runs its command.
if wait_for "Status" 30; then
  # The start-up warning about a missing configuration file waits for a key.
  if wait_for "Hit any key" 30; then
    tmux -L "$sock" send-keys Enter
    wait_gone "Hit any key" 50 || fail "the start-up warning did not take Enter"
  fi
  pane=$(tmux -L "$sock" capture-pane -p)
  echo "$pane" | grep -q '╔═ Status ═' || fail "no double-line box characters"
  echo "$pane" | grep -q '╠═ Data Buffer ═' || fail "no box joints"
  coloured=$(tmux -L "$sock" capture-pane -p -e)
  echo "$coloured" | grep -q '48;5;19m' || fail "no PC blue background"
  echo "$coloured" | grep -q '48;5;248m' || fail "no PC grey menu bar"
  tmux -L "$sock" send-keys Down
  wait_for '┌' 50 || fail "no single-line pull-down frame after Down"
  tmux -L "$sock" send-keys Escape Right Down
  wait_for 'Open...' 50 || fail "Right, Down did not open the File menu"
  tmux -L "$sock" send-keys Escape
  wait_gone 'Open...' 50 || fail "Esc did not close the File menu"
  tmux -L "$sock" send-keys M-o
  wait_for '╔═ Alert' 50 || wait_for 'Open' 1 || fail "Alt-O showed nothing"
  tmux -L "$sock" send-keys Escape
  sleep 0.5
fi

# Ctrl-C is Ctrl-Break: the program stops and says goodbye on a normal screen.
tmux -L "$sock" send-keys C-c
wait_for "Bye from the VARN TARVEK Camera Software" 100 || fail "no goodbye line after Ctrl-C"
wait_for "EXIT=0" 50 || fail "exit status not 0"
echo "PASS"
exit 0
