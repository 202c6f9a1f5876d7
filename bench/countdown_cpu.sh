#!/usr/bin/env bash
# Measures the CPU TARVEK uses while it counts down a 60 s exposure: headless,
# with the built-in simulated QM-3 on COM1 at 115200 baud, Camera > Grab of
# 60 s without a dark frame; samples its CPU time over 30 s of the countdown.
# Usage: bench/countdown_cpu.sh path/to/tarvek
set -euo pipefail
bin=$(readlink -f "${1:?usage: countdown_cpu.sh TARVEK}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# A first run writes the configuration; the link is then the serial port.
printf '<WaitFor Hit any key><Enter><WaitFor Status><Alt-X>' >first.txt
"$bin" --headless --script first.txt >/dev/null 2>&1
sed -i 's/^Com_type = .*/Com_type = 2/' tarvek.cfg
printf '%s' '<WaitFor Free memory>c<WaitFor Grab...>g<WaitFor Special processing><Del>60<Enter>' \
  '<WaitFor Time left><Wait 45000>' >grab.txt
start=$(date +%s)
"$bin" --headless --sim QM-3 --script grab.txt --dump-dir "$dir" >stdout.txt 2>stderr.txt &
pid=$!
# Start-up, the link and the dialog take a few seconds; the exposure then
# counts down for 60 s; the script is used up 45 s into it, and the program is
# then stopped with its final screen dumped.
sleep 15
hz=$(getconf CLK_TCK)
secs=30
a=$(awk '{print $14+$15}' /proc/$pid/stat)
sleep "$secs"
b=$(awk '{print $14+$15}' /proc/$pid/stat)
wait $pid || true
grep -q "Time left" final.txt || { echo "no countdown on the screen at the end:"; cat final.txt stderr.txt; exit 1; }
awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" \
  'BEGIN { printf "countdown CPU: %.2f %% of one core over %d s of the countdown of a 60 s exposure\n", 100.0 * d / hz / s, s }'
