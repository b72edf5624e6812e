#!/usr/bin/env bash
# Renders each page of TessuDemo off screen into docs/screenshots/ (general.png,
# tag_access.png, communication.png), the General page connected to the reader simulator
# and showing the tags of one inventory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/docs/screenshots"
build=${TESSU_BUILD_DIR:-$top/build}  # another configured build folder may be named

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset default -S "$top"
fi
cmake --build "$build" --target TessuDemo tessu-sim --parallel

# The page's log file and the simulator's output stay in a scratch folder.
scratch=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"

# Any free loopback port; the simulator says which one it took. Its module answers searches
# on a UDP port of this run's own, so a running demo elsewhere is not disturbed.
module_port=$((40000 + RANDOM % 20000))
"$build/bin/tessu-sim" --port 0 --tags 6 --seed 3 --module-port "$module_port" >sim.log &
sim_pid=$!
port=""
for _ in $(seq 50); do
    port=$(sed -n 's/.*serving TCP on 127\.0\.0\.1:\([0-9]*\).*/\1/p' sim.log)
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "tessu-sim did not start; the pages are rendered without a reader." >&2
    reader=()
else
    reader=(--reader "127.0.0.1:$port")
fi

QT_QPA_PLATFORM=offscreen NETDEV_SEARCH_ADDR=127.0.0.1 NETDEV_SEARCH_PORT="$module_port" \
    "$build/bin/TessuDemo" --screenshot "$out" "${reader[@]}"
echo "Saved in $out: general.png tag_access.png communication.png"
