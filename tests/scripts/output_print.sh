#!/usr/bin/env bash
# Ghostscript judges the PostScript pages: rendered as a grey bitmap, every
# pixel of the picture prints at the grey level its image value should have;
# read as text, the page carries the information text and the footer.
# Usage: output_print.sh <tarvek-binary> <build-dir>
set -euo pipefail
build=${2:?usage: output_print.sh TARVEK BUILD_DIR}
py=/usr/bin/python3
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v gs >/dev/null || fail "missing ghostscript (tools/install-deps installs it)"
"$py" -c 'import PIL' || fail "python3-pil is not installed"
[ -x "$build/unit_tests" ] || fail "no unit_tests in $build"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TARVEK_PRINT_DIR=$out "$build/unit_tests" --gtest_filter='PrintPostScript.*' >"$out/gtest.log" 2>&1 ||
  { cat "$out/gtest.log"; fail "the PostScript tests failed"; }

for page in BANDS.PS NEG.PS; do
  [ -s "$out/$page" ] || fail "$page was not written"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pnggray -sPAPERSIZE=letter -dFIXEDMEDIA -r72 -sOutputFile="$out/$page.png" "$out/$page" \
    >"$out/gs.log" 2>&1 || { cat "$out/gs.log"; fail "Ghostscript could not render $page"; }
  # The 8 x 8 picture fills 434 x 434 points from x = 89, 36 points below the
  # top of the letter page (756 points up); sample the middle of every pixel.
  "$py" - "$out/$page.png" "$out/$page.expect" <<'PY' || fail "$page prints other grey levels"
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("L")
assert img.size == (612, 792), img.size
expect = open(sys.argv[2], "rb").read()
cell = 434 / 8
for r in range(8):
    for c in range(8):
        x, y = int(89 + (c + 0.5) * cell), int(36 + (r + 0.5) * cell)
        got, want = img.getpixel((x, y)), expect[r * 8 + c]
        assert abs(got - want) <= 1, f"row {r} column {c}: grey {got}, expected {want}"
# Outside the picture the paper stays white.
assert img.getpixel((60, 200)) == 255 and img.getpixel((560, 200)) == 255
print("grey levels agree")
PY
done

gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile="$out/bands.txt" "$out/BANDS.PS" >/dev/null 2>&1 ||
  fail "Ghostscript could not read the text of BANDS.PS"
for text in "File name: * New Data *" "Note: M42 (Orion) \\ test" "CCD Parameters" "TARVEK Ver. 3.97" "03/09/24"; do
  grep -qF -- "$text" "$out/bands.txt" || { cat "$out/bands.txt"; fail "the page lacks \"$text\""; }
done
echo "output_print: PostScript pages agree with Ghostscript"
