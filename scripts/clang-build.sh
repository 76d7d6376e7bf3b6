#!/usr/bin/env bash
# Builds the whole tree (program, tests, test peers, fuzz targets and benchmarks) with clang, so
# code that only GCC accepts shows before it lands. No sanitizers and no optimisation: the point is
# that every file compiles without a warning (a warning stops the build, as in the test build) and
# every program links. The build folder is build/clang; --remove deletes it when the build ends (it
# takes several gigabytes). Extra arguments go to cmake --build (e.g. --target qor_session).
#
#   bash scripts/clang-build.sh [--remove] [cmake --build arguments...]
set -euo pipefail
remove=0
args=()
for arg in "$@"; do
    if [ "$arg" = "--remove" ]; then remove=1; else args+=("$arg"); fi
done
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
command -v clang++ >/dev/null || { echo "clang-build.sh: clang++ is not installed" >&2; exit 1; }

build="$root/build/clang"
if [ "$remove" = 1 ]; then trap 'rm -rf "$build"' EXIT; fi
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs=${QOR_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DQOR_TESTS=ON -DQOR_BENCH=ON -DQOR_WERROR=ON \
      -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" >/dev/null
cmake --build "$build" -j "$jobs" ${args[@]+"${args[@]}"}
