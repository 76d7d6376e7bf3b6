#!/usr/bin/env bash
# Builds the program and the sandbox broker, starts the sandbox in the background and runs
# qor-client against it with the application home build/run/home, kept between runs so that a
# second launch can be seen. By default the client opens its window when a display is present and
# runs until it is closed; without a display it accepts the first-use disclaimer as a person would,
# writes a PNG of each launch step to build/run/snapshots and ends after 20 seconds.
#
#   bash scripts/run.sh [--fresh] [qor-client arguments...]
#
# --fresh wipes the home first (a first launch again). Other arguments go to qor-client after the
# defaults; a repeated option takes its last value, so "--exit-after 60" runs for a minute.
# The build stops on a compiler warning, as the test build does: the optimiser finds some (format
# truncation, overlapping copies) that the test build's lower optimisation cannot see.
# QOR_JOBS=n bounds its parallel compiles.
set -euo pipefail
fresh=0
args=()
for arg in "$@"; do
    if [ "$arg" = "--fresh" ]; then fresh=1; else args+=("$arg"); fi
done
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

build="$root/build/run"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_TESTS=ON -DQOR_WERROR=ON >/dev/null
cmake --build "$build" -j "${QOR_JOBS:-$(nproc)}" --target qor-client qor-sandbox

"$build/tests/peers/qor-sandbox" > "$build/sandbox.log" 2>&1 &
sandbox=$!
trap 'kill "$sandbox" 2>/dev/null || true; wait "$sandbox" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q "ready" "$build/sandbox.log" 2>/dev/null && break
    if ! kill -0 "$sandbox" 2>/dev/null; then
        cat "$build/sandbox.log"
        echo "run.sh: the sandbox needs the TCP ports 27101, 27102, 27111, 27112, 27113, 27121, 27122, 27124, 27180" >&2
        echo "run.sh: and 27190 on 127.0.0.1 (its message above names the one it could not open)." >&2
        echo "run.sh: when one is taken, 'ss -ltnp' names the program holding it (often a sandbox" >&2
        echo "run.sh: left from an earlier run: stop it with kill <pid>), then run again." >&2
        exit 1
    fi
    sleep 0.1
done
cat "$build/sandbox.log"

export QOR_HOME="$build/home"
if [ "$fresh" -eq 1 ]; then
    rm -rf "$QOR_HOME"
fi
rm -rf "$build/snapshots"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # A person at a display uses the window until closing it.
    defaults=(--snapshot "$build/snapshots")
else
    defaults=(--accept-disclaimer --snapshot "$build/snapshots" --exit-after 20)
fi
"$build/app/qor-client" "${defaults[@]}" ${args[@]+"${args[@]}"}
