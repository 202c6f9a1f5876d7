#!/bin/bash
# A graphics screen as a terminal gets it in sixels: ImageMagick's sixel reader
# decodes the image the program encoded for a grabbed frame on screen, and it
# is the picture of the PNG snapshot of the same screen, but for the rounding
# of colours to the percent steps of sixel colour registers.
# Usage: frontend_sixel.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/bin/convert /usr/bin/compare /usr/bin/identify; do
  [ -x "$tool" ] || { echo "FAIL: missing $tool (tools/install-deps installs imagemagick)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# shellcheck source=lib/tmux.sh
. "$here/lib/tmux.sh"
fail() { echo "FAIL: $*"; exit 1; }

serial_configuration
printf '%s' "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing><Del>1<Tab>A<Tab>F<Tab>A<Tab><Del>0<Enter>" \
  "<WaitFor Grab complete.><Wait 500><Dump shown><Dump again><Esc><Wait 300><Dump text>" \
  "<Alt-X><WaitFor Do you want to quit?>Y<Enter>" >grab.txt
"$bin" --headless --sim QM-3 --graphics sixel --script grab.txt --dump-dir . >out.txt 2>err.txt ||
  { cat err.txt; fail "the headless run failed"; }
[ -s shown.png ] || fail "no PNG snapshot of the graphics screen"
[ -s shown.six ] || fail "no sixel image of the graphics screen"
[ -e text.six ] && fail "a text screen was written as a sixel image"
cmp -s shown.six again.six || fail "the same screen gave two different sixel images"
head -c 3 shown.six | grep -q $'^\eP' || fail "the sixel image does not start with DCS"

# The picture is a real one: many colours, not a blank screen.
colours=$(/usr/bin/identify -format '%k' shown.png)
[ "$colours" -ge 8 ] || fail "the snapshot has only $colours colours"

/usr/bin/convert shown.six six.png 2>err.txt || { cat err.txt; fail "ImageMagick cannot read the sixel image"; }
size_png=$(/usr/bin/identify -format '%wx%h' shown.png)
size_six=$(/usr/bin/identify -format '%wx%h' six.png)
[ "$size_png" = "$size_six" ] || fail "sixel image is $size_six, the snapshot $size_png"
# A register holds each of red, green and blue in whole percent: 255/100/2
# is the largest error, well inside 2 %.
diff=$(/usr/bin/compare -metric AE -fuzz 2% shown.png six.png null: 2>&1)
[ "$diff" = 0 ] || fail "$diff pixels differ between the sixel image and the snapshot"
echo PASS
