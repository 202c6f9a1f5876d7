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

tmux -L "$sock" new-session -d -x 100 -y 40 \
  "sleep 0.5; cd '$work' && TERM=xterm-256color LANG=C.UTF-8 DISPLAY= '$bin' --frontend terminal --graphics kitty --sim QM-3; echo EXIT=\$?; sleep 60" ||
  fail "tmux did not start"
tmux -L "$sock" pipe-pane -o "cat > '$work/raw.log'" || fail "no pipe from the pane"
wait_for "Link:[QM-3]COM1" 100 || fail "no link to the simulated camera"
for ((i = 0; i < 5; i++)); do
  keys M-g
  wait_for "Special processing" 20 && break
done
wait_for "Special processing" 1 || fail "Alt-G opened no Grab dialog"
keys Delete 1 Tab N Tab F Tab A Tab Delete 0 Enter

# The picture: chunks of ESC _ G ... ESC \ , the first with a=T, the last m=0.
got=0
for ((i = 0; i < 300; i++)); do
  if perl -0777 -ne 'exit(/\e_Ga=T,f=100[^\e]*\e\\(\e_Gm=1;[^\e]*\e\\)*\e_Gm=0;[^\e]*\e\\/s ? 0 : 1)' raw.log 2>/dev/null; then
    got=1
    break
  fi
  sleep 0.1
done
[ $got = 1 ] || fail "no whole kitty picture was sent"
# Once the output has been quiet for a second, the last picture is the whole screen.
last=-1
for ((i = 0; i < 30; i++)); do
  size=$(stat -c %s raw.log)
  [ "$size" = "$last" ] && break
  last=$size
  sleep 1
done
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
