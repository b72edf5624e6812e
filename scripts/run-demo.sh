#!/usr/bin/env bash
# Sets up and builds everything, starts the reader simulator on loopback and opens TessuDemo,
# ready to connect to it. Closing TessuDemo stops the simulator. Without a display, runs the
# example inventory against the simulator in this terminal instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
port=${TESSU_SIM_PORT:-20058}

"$top/scripts/install-deps.sh"
cmake --preset default -S "$top"
cmake --build "$top/build" --parallel

sim_pid=""
stop_simulator() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap stop_simulator EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --module: the simulator also answers module searches, so the demo's device list finds it.
"$top/build/bin/tessu-sim" --port "$port" --module &
sim_pid=$!
# Wait (at most about 5 s) until the simulator listens; a probe connection is served and ends.
for _ in $(seq 50); do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "tessu-sim did not start (is port $port on 127.0.0.1 taken? set TESSU_SIM_PORT)." >&2
        exit 1
    fi
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
echo "Reader simulator listening on 127.0.0.1:$port."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here (DISPLAY and WAYLAND_DISPLAY are empty), so TessuDemo cannot open its window."
    echo "Running the example inventory against the simulator in this terminal instead:"
    "$top/build/bin/tessu-inventory" --host 127.0.0.1 --port "$port" --seconds 3
    exit
fi

echo "TessuDemo: on the General page the device list already holds the simulator's module"
echo "(127.0.0.1, port $port): press Connect. With \"Auto save as file\" ticked, tags read are"
echo "logged to $top/build/epc.txt."
cd "$top/build"
"$top/build/bin/TessuDemo"
