#!/usr/bin/env bash
# Independent readers judge the image exports: fitsverify and astropy read the
# FITS files, tiffinfo/tiffdump and ImageMagick the TIFFs and the bitmap, and
# every reader must see the pixels the program had in memory.
# Usage: files_exports.sh <tarvek-binary> <build-dir>
set -euo pipefail
build=${2:?usage: files_exports.sh TARVEK BUILD_DIR}
py=/usr/bin/python3
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in fitsverify tiffinfo tiffdump /usr/bin/identify /usr/bin/convert "$py"; do
  command -v "$tool" >/dev/null || fail "missing tool $tool (tools/install-deps installs it)"
done
"$py" -c 'import astropy.io.fits, numpy' || fail "python3-astropy is not installed"
[ -x "$build/unit_tests" ] || fail "no unit_tests in $build"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TARVEK_EXPORT_DIR=$out "$build/unit_tests" --gtest_filter='Exports.*' >"$out/gtest.log" 2>&1 ||
  { cat "$out/gtest.log"; fail "the export tests failed"; }
for f in F16.FIT F8.FIT II16.TIF MM16.TIF WIDE.TIF SINGLE8.TIF B.BMP; do
  [ -s "$out/$f" ] || fail "$f was not written"
done

# FITS: no errors from fitsverify.
for f in F16.FIT F8.FIT; do
  report=$(fitsverify "$out/$f" 2>&1) || true
  echo "$report" | grep -q "0 error(s)" || { echo "$report"; fail "fitsverify found errors in $f"; }
done

# FITS: astropy reads the same pixels and keywords.
"$py" - "$out" <<'PY' || fail "astropy disagrees with the FITS files"
import sys, numpy as np
from astropy.io import fits
d = sys.argv[1]
def expect(name, dtype, shape):
    return np.fromfile(f"{d}/{name}.expect", dtype=dtype).reshape(shape)
with fits.open(f"{d}/F16.FIT") as h:
    hdr, data = h[0].header, h[0].data
    assert data.shape == (100, 100), data.shape
    assert np.array_equal(data.astype(np.int64), expect("F16.FIT", "<u2", (100, 100)).astype(np.int64)), "16-bit pixels"
    assert hdr["BITPIX"] == 16 and hdr["NAXIS1"] == 100 and hdr["NAXIS2"] == 100
    assert abs(hdr["EXPTIME"] - 12.34) < 1e-9, hdr["EXPTIME"]
    assert hdr["SNAPSHOT"] == 3 and abs(hdr["EACHSNAP"] - 4.11) < 1e-9
    assert hdr["EXPSTATE"] == "1A5", hdr["EXPSTATE"]
    assert hdr["INSTRUME"] == "VARN QM-4" and hdr["FILTER"] == "Red"
    assert hdr["OBSERVER"] == "ANN O'NEIL", hdr["OBSERVER"]
    assert hdr["DATE-OBS"] == "2024-03-08" and hdr["TIME-OBS"] == "22:01:02"
    assert hdr["DATE"] == "2024-03-09"
    assert hdr["DATAMAX"] == 60000 and hdr["PEDESTAL"] == 100 and hdr["RESMODE"] == 1
    assert abs(hdr["CCD-TEMP"] + 15.25) < 1e-9 and abs(hdr["TRAKTIME"] - 2.5) < 1e-9
with fits.open(f"{d}/F8.FIT") as h:
    hdr, data = h[0].header, h[0].data
    assert hdr["BITPIX"] == 8 and data.shape == (40, 72), data.shape
    assert np.array_equal(data, expect("F8.FIT", "u1", (40, 72))), "8-bit pixels"
    assert hdr["BACKGRND"] == 100 and hdr["RANGE"] == 1000
print("astropy: FITS files agree")
PY

# TIFF: tiffinfo reads every file without complaint and sees the layout.
for f in II16.TIF MM16.TIF WIDE.TIF SINGLE8.TIF; do
  info=$(tiffinfo "$out/$f" 2>&1) || fail "tiffinfo failed on $f: $info"
  if echo "$info" | grep -qiE "error|warning"; then echo "$info"; fail "tiffinfo complains about $f"; fi
done
tiffinfo "$out/II16.TIF" | grep -q "Image Width: 375 Image Length: 241" || fail "II16.TIF size"
tiffinfo "$out/II16.TIF" | grep -q "Bits/Sample: 16" || fail "II16.TIF bits"
tiffdump "$out/MM16.TIF" | grep -q "<big-endian>" || fail "MM16.TIF is not big-endian"
tiffdump "$out/II16.TIF" | grep -q "<little-endian>" || fail "II16.TIF is not little-endian"
# 3000 x 600 in multiple strips: all 600 rows, in at most 256 strips.
tiffinfo "$out/WIDE.TIF" | grep -q "Image Width: 3000 Image Length: 600" || fail "WIDE.TIF rows"
wide_strips=$(tiffdump "$out/WIDE.TIF" | sed -n 's/.*StripOffsets (273) LONG (4) \([0-9]*\)<.*/\1/p')
[ -n "$wide_strips" ] && [ "$wide_strips" -le 256 ] || fail "WIDE.TIF has ${wide_strips:-no} strips"
[ "$(/usr/bin/identify -format '%w %h' "$out/WIDE.TIF")" = "3000 600" ] || fail "identify WIDE.TIF"
tiffinfo "$out/SINGLE8.TIF" | grep -q "Bits/Sample: 8" || fail "SINGLE8.TIF bits"
tiffdump "$out/II16.TIF" | grep -q "StripOffsets (273) LONG (4) 16<" || fail "II16.TIF strips"
tiffdump "$out/MM16.TIF" | grep -q "Make (271) ASCII (2) 5<VARN" || fail "MM16.TIF Make"

# ImageMagick: pixels of the TIFFs and the bitmap.
for f in II16.TIF MM16.TIF WIDE.TIF; do
  /usr/bin/convert "$out/$f" -depth 16 -endian LSB "gray:$out/$f.gray" || fail "convert $f"
done
for f in SINGLE8.TIF B.BMP; do
  /usr/bin/convert "$out/$f" -depth 8 "gray:$out/$f.gray" || fail "convert $f"
done
[ "$(/usr/bin/identify -format '%w %h %z' "$out/B.BMP")" = "375 20 8" ] || fail "identify B.BMP"
"$py" - "$out" <<'PY' || fail "ImageMagick disagrees with the TIFF or bitmap pixels"
import sys
d = sys.argv[1]
def same(name, expected_bytes):
    got = open(f"{d}/{name}.gray", "rb").read()
    assert got == expected_bytes, f"{name}: {len(got)} bytes, expected {len(expected_bytes)}"
for name in ("II16.TIF", "MM16.TIF"):
    same(name, open(f"{d}/{name}.expect", "rb").read())
same("WIDE.TIF", open(f"{d}/WIDE.TIF.expect", "rb").read())
same("SINGLE8.TIF", open(f"{d}/SINGLE8.TIF.expect", "rb").read())
same("B.BMP", open(f"{d}/B.BMP.expect", "rb").read())
print("ImageMagick: TIFF and bitmap pixels agree")
PY
echo "PASS: exports judged by fitsverify, astropy, libtiff and ImageMagick"
