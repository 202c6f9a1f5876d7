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
