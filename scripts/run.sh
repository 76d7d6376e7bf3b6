#!/usr/bin/env bash
# Builds the program and the sandbox broker, starts the sandbox in the background and runs
# qor-client against it with a fresh application home under the build folder. Arguments go to
# qor-client; without any, it opens the window when a display is present and runs until it is
# closed, else it accepts the first-use disclaimer as a person would, writes a PNG of each launch
# step to build/run/snapshots and ends after 20 seconds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

build="$root/build/run"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target qor-client qor-sandbox

"$build/tests/peers/qor-sandbox" > "$build/sandbox.log" 2>&1 &
sandbox=$!
trap 'kill "$sandbox" 2>/dev/null || true; wait "$sandbox" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q "ready" "$build/sandbox.log" 2>/dev/null && break
    kill -0 "$sandbox" 2>/dev/null || { cat "$build/sandbox.log"; exit 1; }
    sleep 0.1
done
cat "$build/sandbox.log"

export QOR_HOME="$build/home"
rm -rf "$QOR_HOME"
if [ $# -eq 0 ]; then
    rm -rf "$build/snapshots"
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        # A person at a display uses the window until closing it.
        set -- --snapshot "$build/snapshots"
    else
        set -- --accept-disclaimer --snapshot "$build/snapshots" --exit-after 20
    fi
fi
"$build/app/qor-client" "$@"
