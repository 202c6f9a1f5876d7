# Driving the program in a tmux pane, for the shell checks: set $sock to the
# tmux socket name before sourcing.
pane() { tmux -L "$sock" capture-pane -p 2>/dev/null; }
fail() { echo "FAIL: $*"; echo "--- pane:"; pane; exit 1; }
keys() { tmux -L "$sock" send-keys "$@"; }

# Waits up to $2 tenths of a second for the pane to contain $1.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $2 tenths of a second for $1 to leave the pane.
wait_gone() {
  local i
  for ((i = 0; i < $2; i++)); do
    pane | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  return 1
}

# Writes the configuration files with a first, headless run of $bin in the
# current folder, then sets the link to the serial port COM1.
serial_configuration() {
  printf '<WaitFor Hit any key><Enter><WaitFor Status><Alt-X>' > first.txt
  "$bin" --headless --script first.txt --dump-dir "$PWD" >/dev/null 2>&1
  [ -f tarvek.cfg ] || fail "no configuration written"
  sed -i 's/^Com_type = .*/Com_type = 2/' tarvek.cfg
}

# Starts $bin in the terminal front end in an 80 x 25 pane, in the current
# folder, with the host options given; the pane shows EXIT=status at the end.
start_terminal() {
  tmux -L "$sock" new-session -d -x 80 -y 25 \
    "cd '$PWD' && TERM=tmux-256color LANG=C.UTF-8 SDL_VIDEODRIVER=offscreen DISPLAY= '$bin' --frontend terminal $*; echo EXIT=\$?; sleep 60" \
    || fail "tmux did not start"
}

# Where text first shows in the pane: "COLUMN ROW", both from 0, counted in
# characters; nothing when it is not there.
locate() {
  pane | /usr/bin/python3 -c '
import sys
want = sys.argv[1]
for row, line in enumerate(sys.stdin.read().split("\n")):
    col = line.find(want)
    if col >= 0:
        print(col, row)
        break
' "$1"
}

# A click of the left button on the cell at column $1, row $2 (from 0), as
# an xterm reports it to a program that asked for the mouse.
click() {
  local x y
  x=$(printf "\\$(printf '%03o' $(($1 + 33)))")
  y=$(printf "\\$(printf '%03o' $(($2 + 33)))")
  keys -l $'\e[M '"$x$y"
  sleep 0.2
  keys -l $'\e[M#'"$x$y"
}

# Clicks the middle of the first place text shows in the pane.
click_text() {
  local at
  at=$(locate "$1")
  [ -n "$at" ] || return 1
  set -- "$1" $at
  click $(($2 + ${#1} / 2)) "$3"
}

# Types key $1 until the pane shows $2 (a dialog's text): keys typed while
# the link is still being set up are dropped.
open_dialog() {
  local i
  for ((i = 0; i < 10; i++)); do
    keys "$1"
    wait_for "$2" 20 && return 0
  done
  return 1
}

# Starts $bin in a 100 x 40 pane of an xterm-like terminal, the pictures
# drawn with protocol $1, the simulated QM-3 on COM1; everything the program
# writes to the terminal is kept in raw.log of the current folder.
start_recorded_terminal() {
  tmux -L "$sock" new-session -d -x 100 -y 40 \
    "sleep 0.5; cd '$PWD' && TERM=xterm-256color LANG=C.UTF-8 DISPLAY= '$bin' --frontend terminal --graphics $1 --sim QM-3; echo EXIT=\$?; sleep 60" ||
    fail "tmux did not start"
  tmux -L "$sock" pipe-pane -o "cat > '$PWD/raw.log'" || fail "no pipe from the pane"
}

# Waits (30 s at most) until raw.log has not grown for a second: the screen
# is drawn bit by bit and sent again as it changes.
wait_quiet() {
  local i size last=-1
  for ((i = 0; i < 30; i++)); do
    size=$(stat -c %s raw.log)
    [ "$size" = "$last" ] && return 0
    last=$size
    sleep 1
  done
}

# Waits up to 30 s for raw.log to match the Perl pattern $1 (over lines).
wait_raw() {
  local i
  for ((i = 0; i < 300; i++)); do
    perl -0777 -ne "exit(/$1/s ? 0 : 1)" raw.log 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
