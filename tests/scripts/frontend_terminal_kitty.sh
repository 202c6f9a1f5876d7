#!/bin/bash
# What a kitty terminal receives: the terminal front end asked for the kitty
# protocol draws a grabbed frame's graphics screen as a PNG sent in base64
# chunks (read back here from the raw bytes of the tmux pane: ImageMagick
# judges the PNG), and deletes the picture when the text screen comes back.
# Usage: frontend_terminal_kitty.sh <tarvek-binary> <build-dir>
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "FAIL: tmux missing"; exit 1; }
[ -x /usr/bin/identify ] || { echo "FAIL: ImageMagick missing"; exit 1; }
work=$(mktemp -d)
sock="tarvek-kitty-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# shellcheck source=lib/tmux.sh
. "$here/lib/tmux.sh"
serial_configuration

start_recorded_terminal kitty
wait_for "Link:[QM-3]COM1" 100 || fail "no link to the simulated camera"
open_dialog M-g "Special processing" || fail "Alt-G opened no Grab dialog"
keys Delete 1 Tab N Tab F Tab A Tab Delete 0 Enter

# The picture: chunks of ESC _ G ... ESC \ , the first with a=T, the last m=0.
wait_raw '\e_Ga=T,f=100[^\e]*\e\\(\e_Gm=1;[^\e]*\e\\)*\e_Gm=0;[^\e]*\e\\' || fail "no whole kitty picture was sent"
# Once the output has been quiet for a second, the last picture is the whole screen.
wait_quiet
perl -0777 -ne '
  my @all = /(\e_Ga=T,f=100.*?\e_Gm=0;[^\e]*\e\\)/sg;
  my $p = $all[-1];
  my $data = "";
  $data .= $1 while $p =~ /\e_G[^;]*;([^\e]*)\e\\/g;
  print $data' raw.log | base64 -d >shown.png 2>err.txt || { cat err.txt; fail "the picture is not base64"; }
/usr/bin/identify shown.png >err.txt 2>&1 || { cat err.txt; fail "ImageMagick cannot read the picture"; }
[ "$(/usr/bin/identify -format '%wx%h' shown.png)" = 640x480 ] || fail "the picture is not the 640 x 480 screen"
[ "$(/usr/bin/identify -format '%k' shown.png)" -ge 8 ] || fail "the picture has hardly any colours"
# Nothing is sent while the screen stays as it is.
pictures() { grep -ao $'\e_Ga=T' raw.log | wc -l; }
sent=$(pictures)
sleep 2
[ "$(pictures)" = "$sent" ] || fail "pictures are sent of a screen that does not change"

keys Escape
wait_for "Grab complete." 50 || fail "no text screen after the graphics screen"
grep -qF $'\e_Ga=d,d=I,q=2,i=1\e\\' raw.log || fail "the picture was not deleted on leaving the graphics screen"
keys C-c
wait_for "EXIT=0" 50 || fail "Ctrl-C did not end the program"
echo PASS
