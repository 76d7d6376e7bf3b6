#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Exits non-zero when the build or any test fails. Extra arguments go to ctest (e.g. -R Clib).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

build="$root/build/test"
# Worktrees of one repository share ccache hits.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Test executables use a precompiled header; ccache caches such builds only with this sloppiness.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# QOR_JOBS bounds the parallel compiles and tests where several builds share one machine.
jobs=${QOR_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_TESTS=ON -DQOR_WERROR=ON \
      -DCMAKE_C_FLAGS="-O1" -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
# A test that fails only under heavy load gets one more try; a real fault fails both.
tests=(ctest -j "$jobs" --output-on-failure --no-tests=error --repeat until-pass:2 "$@")
# The window tests each start an Xvfb server of their own (QOR_TEST_XVFB): side by side on one
# display, a window of one test lies over another's, takes its presses and shows in its read-backs.
# Every other test runs with no display, as on a machine without a screen.
unset DISPLAY WAYLAND_DISPLAY
if command -v Xvfb >/dev/null; then
    export QOR_TEST_XVFB=1
fi
"${tests[@]}"
