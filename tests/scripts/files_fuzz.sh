#!/usr/bin/env bash
# A short libFuzzer run over the header readers and row decoders under
# AddressSanitizer and UndefinedBehaviorSanitizer. Seconds: FUZZ_SECONDS (20).
# Usage: files_fuzz.sh <tarvek-binary> <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
cxx=$(command -v clang++-14 || true)
[ -n "$cxx" ] || fail "clang++-14 is missing (tools/install-deps installs clang-14 and libclang-rt-14-dev)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$here/src" \
  "$here/tests/fuzz/fuzz_image_header.cpp" "$here/src/files/header_block.cpp" "$here/src/core/image_header.cpp" "$here/src/files/row_codec.cpp" \
  "$here/tests/fuzz/support/header_readers_alone.cpp" -o "$out/fuzz_image_header" ||
  fail "the fuzz target does not build"
mkdir -p "$out/corpus"
cp "$here"/tests/fuzz/corpus/fuzz_image_header/* "$out/corpus/"
"$out/fuzz_image_header" -max_total_time="${FUZZ_SECONDS:-20}" -max_len=4096 -print_final_stats=1 "$out/corpus" \
  >"$out/log" 2>&1 || { tail -40 "$out/log"; fail "the fuzzer found a fault"; }
grep -E "stat::number_of_executed_units" "$out/log" || true
echo "PASS: fuzzing found nothing"
