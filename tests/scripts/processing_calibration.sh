#!/usr/bin/env bash
# An independent check of dark subtraction and flat fielding: darks, a flat
# and a light frame are taken through the simulated camera and calibrated by
# the program; numpy then calibrates the same raw frames (read by astropy from
# the program's FITS exports) with the documented integer arithmetic, and the
# two results must agree pixel for pixel.
# Usage: processing_calibration.sh <tarvek-binary> <build-dir>
set -euo pipefail
tarvek=$(realpath "${1:?usage: processing_calibration.sh TARVEK BUILD_DIR}")
build=$(realpath "${2:?usage: processing_calibration.sh TARVEK BUILD_DIR}")
py=/usr/bin/python3
fail() { echo "FAIL: $*" >&2; exit 1; }
"$py" -c 'import astropy.io.fits, numpy' || fail "python3-astropy is not installed"
camsim="$build/tarvek-camsim"
[ -x "$camsim" ] || fail "no tarvek-camsim in $build"

work=$(mktemp -d)
# Screens go elsewhere: a folder beside the images would be listed first by the chooser.
dumps=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work" "$dumps"
}
trap cleanup EXIT
cd "$work"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LANG=C.UTF-8

# The default configuration, set to the serial camera on COM1.
printf '<WaitFor Hit any key><Enter><Alt-X>' >first.keys
"$tarvek" --headless --script first.keys --dump-dir "$dumps" >/dev/null 2>&1 || true
[ -f tarvek.cfg ] || fail "the program wrote no configuration"
sed -i 's/^Com_type = .*/Com_type = 2/; s/^Com_port = .*/Com_port = 0/' tarvek.cfg

# A camera with vignetting optics in front of a flat-field light panel.
"$camsim" --model QM-3 --seed 23 --vignetting 0.25 --flat-panel 4000 >sim.out 2>sim.err &
sim_pid=$!
for _ in $(seq 50); do [ -s sim.out ] && break; sleep 0.1; done
pty=$(head -n1 sim.out)
[ -n "$pty" ] || fail "tarvek-camsim printed no pseudo-terminal"

grab() { printf '<Alt-G><WaitFor Special processing><Del>%s<Tab>%s<Tab>F<Tab>N<Enter><WaitFor Grab complete.>' "$1" "$2"; }
native() { printf '<Alt-S><WaitFor Save Image>%s<Tab>C<Enter><WaitFor Image Save completed OK.>' "$1"; }
fits() { printf '<Alt-S><WaitFor Save Image>%s<Tab>F<Enter><WaitFor Save FITS Image><Right><Enter><WaitFor Image Save completed OK.>' "$1"; }
only() { printf 'f<WaitFor Set Path/Filter>f<WaitFor Path/Filter>.<Tab>%s<Enter><Wait 200>' "$1"; }
pick() { printf '<WaitFor %s><Right><Right><Enter>' "$1"; }
{
  printf '<WaitFor Link:[QM-3]COM1>'
  grab 1 O; native DARK1; fits DARK1
  grab 3 O; native DARK3; fits DARK3
  grab 1 N; fits FLATRAW
  only DARK1.QM3; printf '<Alt-B>'; pick 'Select the Image to Subtract'
  printf '<WaitFor Adaptive><Enter><WaitFor Dark subtraction completed OK.>'
  native FLAT; fits FLAT
  grab 3 N; fits LIGHT
  only DARK3.QM3; printf '<Alt-B>'; pick 'Select the Image to Subtract'
  printf '<WaitFor Adaptive><Enter><WaitFor Dark subtraction completed OK.>'
  only FLAT.QM3; printf 'u<WaitFor Edit Parameters>f'; pick 'Select the Flat Field Image'
  printf '<WaitFor Flat fielding completed OK.>'
  fits RESULT
  printf '<Alt-X><WaitFor quit?>Y<Enter>'
} >calibrate.keys
timeout 300 "$tarvek" --com1 "$pty" --headless --script calibrate.keys --dump-dir "$dumps" >run.out 2>&1 ||
  { cat "$dumps/final.txt" 2>/dev/null; fail "the calibration run did not end normally"; }
for f in DARK1 DARK3 FLATRAW FLAT LIGHT RESULT; do [ -s "$f.FIT" ] || fail "$f.FIT was not written"; done

"$py" - <<'PY' || fail "numpy's calibration differs from the program's"
import numpy as np
from astropy.io import fits

def load(name):
    with fits.open(f"{name}.FIT") as h:
        hdr = h[0].header
        return h[0].data.astype(np.int64), int(hdr["PEDESTAL"]), int(hdr["DATAMAX"])

def dark_subtract(a, a_ped, sat, d, d_ped):
    # a - d + 100, limited to 0..65535; the saturation level where either is at or above it - 3
    out = np.clip(a - d + 100, 0, 65535)
    out[(a >= sat - 3) | (d >= sat - 3)] = sat
    return out, a_ped - d_ped

def flat_field(a, p, f, fp):
    # the flat's first row sets the level A (halved while above 4096, H times)
    level = int(np.sum(f[0] - 100)) // f.shape[1]
    level = 1 if level < 0 else level
    level += fp
    h = 0
    while level > 4096:
        level //= 2
        h += 1
    x = a + p - 100
    x[x < 0] = 1
    y = (f + fp - 100) >> h
    y[y <= 0] = 1
    return np.clip((x * level) // y + 100 - p, 0, 65535)

dark1, d1p, _ = load("DARK1")
dark3, d3p, _ = load("DARK3")
flatraw, frp, fsat = load("FLATRAW")
light, lp, lsat = load("LIGHT")
result, rp, _ = load("RESULT")
saved_flat, sfp, _ = load("FLAT")

flat, fp = dark_subtract(flatraw, frp, fsat, dark1, d1p)
assert np.array_equal(flat, saved_flat) and fp == sfp, "dark-subtracted flat"
calibrated, cp = dark_subtract(light, lp, lsat, dark3, d3p)
expected = flat_field(calibrated, cp, flat, fp)
differ = np.count_nonzero(expected != result)
assert differ == 0, f"{differ} pixels differ, e.g. at {np.argwhere(expected != result)[:5].tolist()}"
assert rp == cp, (rp, cp)
# The check means something: the flat corrected a real fall-off.
centre = calibrated[100:140, 160:215].mean()
corner = calibrated[:20, :20].mean()
assert corner < 0.9 * centre, (corner, centre)
print(f"numpy: {result.size} pixels agree; corner/centre {corner / centre:.3f} before, "
      f"{result[:20, :20].mean() / result[100:140, 160:215].mean():.4f} after")
PY
echo "processing_calibration: OK"
