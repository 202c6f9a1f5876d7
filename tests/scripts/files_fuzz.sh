#!/usr/bin/env bash
# A short libFuzzer run under AddressSanitizer and UndefinedBehaviorSanitizer
# of two targets: the header readers and row codecs alone
# (fuzz_image_header), and the whole load path with a save and reload that
# must give the same image (fuzz_load_image). Seconds in all: FUZZ_SECONDS
# (20), a quarter for the first target and the rest for the second.
# Usage: files_fuzz.sh <tarvek-binary> <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
cxx=$(command -v clang++-14 || true)
[ -n "$cxx" ] || fail "clang++-14 is missing (tools/install-deps installs clang-14 and libclang-rt-14-dev)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$here/src")
s="$here/src"

# The load path is built from its own sources; tests/fuzz/support stands in
# for the screens, dialogs and display it reaches.
"$cxx" "${flags[@]}" "$here/tests/fuzz/fuzz_image_header.cpp" "$s/files/header_block.cpp" "$s/core/image_header.cpp" "$s/files/row_codec.cpp" \
  "$here/tests/fuzz/support/header_readers_alone.cpp" -o "$out/fuzz_image_header" &
"$cxx" "${flags[@]}" "$here/tests/fuzz/fuzz_load_image.cpp" "$here/tests/fuzz/support/load_path_alone.cpp" \
  "$s/files/native_file.cpp" "$s/files/output_file.cpp" "$s/files/row_codec.cpp" "$s/files/header_block.cpp" \
  "$s/files/file_error.cpp" "$s/files/export_options.cpp" "$s/core/image_buffer.cpp" "$s/pc/memory.cpp" \
  "$s/pc/dosfs.cpp" "$s/core/history.cpp" "$s/core/image_header.cpp" "$s/core/registry.cpp" -o "$out/fuzz_load_image" &
wait -n || fail "a fuzz target does not build"
wait -n || fail "a fuzz target does not build"

total=${FUZZ_SECONDS:-20}
first=$(( total / 4 > 0 ? total / 4 : 1 ))
second=$(( total - first > 0 ? total - first : 1 ))
run() {  # target seconds max_len
  mkdir -p "$out/corpus_$1"
  cp "$here"/tests/fuzz/corpus/"$1"/* "$out/corpus_$1/"
  (cd "$out" && "$out/$1" -max_total_time="$2" -max_len="$3" -print_final_stats=1 "$out/corpus_$1" \
    >"$out/$1.log" 2>&1) || { tail -40 "$out/$1.log"; fail "the fuzzer found a fault in $1"; }
  echo "$1: $(grep -E "stat::number_of_executed_units" "$out/$1.log" || echo "no stats")"
}
run fuzz_image_header "$first" 4096
run fuzz_load_image "$second" 16384
echo "PASS: fuzzing found nothing"
