#!/bin/bash
# tarvek-camsim serves a simulated QM-3 on a pseudo-terminal: it prints the
# terminal's path first, and a client writing Get ROM Version there gets the
# camera's firmware word back in a checksummed reply.
# Usage: bash camsim_pty.sh <tarvek-binary> <build-dir>
set -u
build="${2:?build directory}"
camsim="$build/tarvek-camsim"
[ -x "$camsim" ] || { echo "no $camsim"; exit 1; }

out=$(mktemp)
"$camsim" --model QM-3 --rom 0301 --seed 5 >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$out"' EXIT

for _ in $(seq 100); do
  [ -s "$out" ] && break
  sleep 0.05
done
pty=$(head -n1 "$out")
[ -e "$pty" ] || { echo "no pty path printed: $(cat "$out")"; exit 1; }

/usr/bin/python3 - "$pty" <<'PY'
import os, sys, termios, time, select
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
attrs = termios.tcgetattr(fd)
attrs[0] = 0; attrs[1] = 0; attrs[3] = 0
attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
attrs[4] = attrs[5] = termios.B9600
termios.tcsetattr(fd, termios.TCSANOW, attrs)
termios.tcflush(fd, termios.TCIOFLUSH)
os.write(fd, bytes([0xA5, 0x19, 0x00, 0x00, 0xBE, 0x00]))
got = b""
deadline = time.time() + 5
while len(got) < 8 and time.time() < deadline:
    r, _, _ = select.select([fd], [], [], 0.2)
    if r:
        got += os.read(fd, 64)
want = bytes([0xA5, 0x19, 0x02, 0x00, 0x01, 0x03, 0xC4, 0x00])
if got != want:
    print("reply", got.hex(), "expected", want.hex())
    sys.exit(1)
# A wrong checksum is refused with NAK.
os.write(fd, bytes([0xA5, 0x19, 0x00, 0x00, 0xBF, 0x00]))
got = b""
deadline = time.time() + 5
while not got and time.time() < deadline:
    r, _, _ = select.select([fd], [], [], 0.2)
    if r:
        got += os.read(fd, 64)
if got != b"\x15":
    print("bad checksum reply", got.hex())
    sys.exit(1)
def exchange(packet, want_len):
    os.write(fd, bytes(packet))
    got = b""
    deadline = time.time() + 5
    while len(got) < want_len and time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.2)
        if r:
            got += os.read(fd, 64)
    return got
# Set COM Baud 115200: ACK at 9600, then the camera listens at the new rate,
# which it learns from the rate this end sets on the terminal.
if exchange([0xA5, 0x1A, 0x04, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x86, 0x01], 1) != b"\x06":
    print("no ACK to Set COM Baud"); sys.exit(1)
attrs[4] = attrs[5] = termios.B115200
termios.tcsetattr(fd, termios.TCSANOW, attrs)
got = exchange([0xA5, 0x19, 0x00, 0x00, 0xBE, 0x00], 8)
if got != want:
    print("reply at 115200", got.hex()); sys.exit(1)
PY
status=$?
kill -TERM "$pid"
wait "$pid"
rc=$?
[ $status -eq 0 ] || exit 1
[ $rc -eq 0 ] || { echo "camsim exit status $rc after SIGTERM"; exit 1; }
echo "camsim pty: ok"
