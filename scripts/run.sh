#!/usr/bin/env bash
# Builds the program and runs it. Arguments go to qor-client.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qor-client
exec "$build/app/qor-client" "$@"
