#!/usr/bin/env bash
# The same dark + flat calibration of the same frames by TARVEK and by Siril,
# timed in the same run. tarvek_bench writes the frames (2184 x 1472 and
# 4096 x 4096: light, dark, flat) as native files and as 16-bit FITS and
# times its own calibration with file I/O (load, dark and flat streamed from
# their files, save) and without (the arithmetic in memory). Siril runs a
# script on the FITS files: load, isub dark, fdiv flat, save; and a second
# script that only loads the three files and saves one, so that the I/O can
# be taken out of Siril's figure. Siril's own "Total execution time" is used
# (its start-up is not counted).
# Usage: bench/process_siril.sh [build-dir]   (a RelWithDebInfo or Release build)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-5}
bench="$build/tarvek_bench"
[ -x "$bench" ] || { echo "no $bench (build the target tarvek_bench)" >&2; exit 1; }
command -v siril-cli >/dev/null || "$(dirname "$0")/../tools/install-deps" --bench

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TARVEK_BENCH_OUT=$out "$bench" --benchmark_filter='BM_Calibrate' --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$out/tarvek.csv"

# Median of Siril's script time in milliseconds over the runs.
siril_ms() {
  local script=$1 times=()
  for _ in $(seq "$runs"); do
    local line
    line=$(siril-cli -d "$out" -s "$script" 2>&1 | grep 'Total execution time' | tail -n1)
    # "Total execution time: 8.65 ms." or "... 1.23 s."
    times+=("$(echo "$line" | awk '{v=$(NF-1); u=$NF; if (u ~ /^s/) v*=1000; print v}')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

tarvek_ms() {  # size4096 io -> median real time in ms
  grep "BM_Calibrate/size4096:$1/io:$2/manual_time_median" "$out/tarvek.csv" | cut -d, -f3
}

printf '%-11s %12s %12s %8s %14s %14s %8s\n' frame "TARVEK i/o" "Siril i/o" ratio "TARVEK calc" "Siril calc" ratio
for size in 0 1; do
  w=$([ $size = 0 ] && echo 2184 || echo 4096)
  h=$([ $size = 0 ] && echo 1472 || echo 4096)
  cat >"$out/full$w.ssf" <<EOF
requires 1.0.0
load L$w.FIT
isub D$w.FIT
fdiv F$w.FIT 20000
save S$w
EOF
  cat >"$out/io$w.ssf" <<EOF
requires 1.0.0
load D$w.FIT
load F$w.FIT
load L$w.FIT
save S$w
EOF
  full=$(siril_ms "$out/full$w.ssf")
  io=$(siril_ms "$out/io$w.ssf")
  t_io=$(tarvek_ms $size 1)
  t_calc=$(tarvek_ms $size 0)
  awk -v f="${w}x$h" -v ti="$t_io" -v si="$full" -v tc="$t_calc" -v sio="$io" 'BEGIN {
    sc = si - sio; if (sc < 0.01) sc = 0.01
    printf "%-11s %9.1f ms %9.1f ms %7.2fx %11.1f ms %11.1f ms %7.2fx\n", f, ti, si, si / ti, tc, sc, sc / tc }'
done
echo "ratio: Siril's time / TARVEK's (above 1: TARVEK is faster)"
