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
