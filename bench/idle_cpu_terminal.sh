#!/usr/bin/env bash
# Measures the CPU an idle TARVEK uses in the terminal front end: starts it
# under tmux in a scratch folder at the main menu, lets it settle, samples its
# CPU time over a window and ends it.
# Usage: bench/idle_cpu_terminal.sh path/to/tarvek [seconds]
set -euo pipefail
bin=$(readlink -f "${1:?usage: idle_cpu_terminal.sh TARVEK [SECONDS]}")
secs=${2:-10}
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
dir=$(mktemp -d)
sock="tarvek-idle-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir"
tmux -L "$sock" new-session -d -x 80 -y 25 \
  "cd '$dir' && TERM=tmux-256color LANG=C.UTF-8 DISPLAY= '$bin' --frontend terminal; sleep 60"
sleep 1
pid=$(pgrep -n -f -x "$bin --frontend terminal" || true)
[ -n "$pid" ] || { echo "tarvek did not start"; exit 1; }
sleep 2
tmux -L "$sock" send-keys Enter  # the first-run notice
sleep 2
hz=$(getconf CLK_TCK)
a=$(awk '{print $14+$15}' /proc/$pid/stat)
sleep "$secs"
b=$(awk '{print $14+$15}' /proc/$pid/stat)
kill -INT "$pid" 2>/dev/null || true
awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" \
  'BEGIN { printf "idle CPU (terminal): %.2f %% of one core over %d s\n", 100.0 * d / hz / s, s }'
