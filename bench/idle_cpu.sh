#!/usr/bin/env bash
# Measures the CPU an idle TARVEK uses: starts it headless in a scratch folder,
# lets it settle, samples its CPU time over a window and ends it with SIGINT.
# Usage: bench/idle_cpu.sh path/to/tarvek [seconds] [extra host options...]
set -euo pipefail
bin=$(readlink -f "${1:?usage: idle_cpu.sh TARVEK [SECONDS] [OPTIONS...]}")
secs=${2:-10}
shift $(( $# >= 2 ? 2 : 1 ))
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$bin" "$@" >stdout.txt 2>stderr.txt &
pid=$!
sleep 3
hz=$(getconf CLK_TCK)
a=$(awk '{print $14+$15}' /proc/$pid/stat)
sleep "$secs"
b=$(awk '{print $14+$15}' /proc/$pid/stat)
kill -INT $pid
wait $pid || true
awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" 'BEGIN { printf "idle CPU: %.2f %% of one core over %d s\n", 100.0 * d / hz / s, s }'
