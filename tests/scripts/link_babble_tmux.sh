#!/bin/bash
# A device that never stops talking on the camera's port (tarvek-camsim with
# the babble fault, on a pseudo-terminal): the user hits Esc at "Hit ESC to
# Abort" while the link is being established, in the terminal front end
# under tmux, and the search ends at once, without "No camera could be found".
# Usage: link_babble_tmux.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
build="${2:?build directory}"
camsim="$build/tarvek-camsim"
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
[ -x "$camsim" ] || { echo "no $camsim"; exit 1; }

work=$(mktemp -d)
sock="tarvek-babble-$$"
sim_pid=
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=lib/tmux.sh
. "$(dirname "$0")/lib/tmux.sh"

cd "$work"
"$camsim" --model QM-3 --faults babble=0- >camsim.out 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ -s camsim.out ] && break
  sleep 0.05
done
pty=$(head -n1 camsim.out)
[ -e "$pty" ] || fail "no pty path printed: $(cat camsim.out)"

# A first run writes the configuration files; the link is then set to the
# serial port COM1, where the babbling device is.
serial_configuration

start_terminal --com1 "$pty"

wait_for 'Hit ESC to Abort' 100 || fail "the link was not being established"
sleep 0.5
keys Escape
# The start-up ends with the memory line once the search is over.
wait_for 'Free memory' 30 || fail "Esc did not end the search within 3 s"
pane | grep -qF 'No camera could be found' && fail "the search ran to its end instead of stopping at Esc"
pane | grep -qF 'Hit ESC to Abort' && fail "the box is still there"
wait_for 'Link:Not found' 10 || fail "the link is not shown as not found"
keys M-x
wait_for 'EXIT=0' 100 || fail "the program did not end"
echo PASS
