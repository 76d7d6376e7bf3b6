#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer in build/tsan and runs them: the sessions' stress
# test and the suites whose objects live on several threads at once (the engine, the transport,
# the core's sessions, services and downloader, the quote services' short links, the cloud sync's
# watch-list and cloud services with their homes in one process). Exits non-zero
# when the build or a test fails or when ThreadSanitizer reports anything. Not part of CI: a cold
# build and run take far longer than the test command's suite.
#
#   QOR_JOBS=2 bash scripts/tsan.sh [gtest filter]
#
# Reports from inside system libraries only are listed, each with its reason, in tests/tsan.supp.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

build="$root/build/tsan"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs=${QOR_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_TSAN=ON -DQOR_TESTS=ON \
      -DCMAKE_C_FLAGS="-O1" -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null
programs=(
    tests/SessionManager/test_SessionManager_stress
    tests/taapi/test_taapi
    tests/skep/test_skep
    tests/SessionManager/test_SessionManager
    tests/SessionManager/QuoteServices/test_SessionManager_QuoteServices
    # The many-home test (three forked homes over many seeds) takes over ten minutes a case under
    # the sanitizer; the two-home tests run the same services' threads, two homes in one process.
    "tests/SessionManager/Cloud/test_SessionManager_Cloud|-ManyHomes.*"
)
# A program's own filter (after "|") only leaves suites out; a filter given to the script narrows
# every program further.
filter_of() {
    local own=${1#*|} given=$2
    [ "$own" = "$1" ] && own=""
    if [ -z "$own" ]; then echo "$given"
    elif [ -z "$given" ]; then echo "$own"
    elif [[ $given == *-* ]]; then echo "$given:${own#-}"
    else echo "$given$own"
    fi
}
targets=()
for p in "${programs[@]}"; do targets+=("$(basename "${p%%|*}")"); done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Every report is collected (a run goes on past the first); the exit status says whether any came.
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:exitcode=66:suppressions=$root/tests/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Runs a program in its folder, as CTest does; its output goes to the screen and to $log.
run() {
    local program=$1 filter=$2
    (cd "$(dirname "$build/$program")" && "$build/$program" ${filter:+--gtest_filter="$filter"}) 2>&1 | tee "$log"
    return "${PIPESTATUS[0]}"
}
failed=()
for entry in "${programs[@]}"; do
    p=${entry%%|*}
    echo "== $p"
    run "$p" "$(filter_of "$entry" "${1:-}")" && continue
    # A report fails the run. A test that fails without one gets one more try, as in scripts/test.sh:
    # the sanitizer makes the program several times slower, and a few tests measure time.
    again=$(grep -oP '^\[  FAILED  \] \K[^ ]+(?= \()' "$log" | paste -sd: || true)
    if grep -q "WARNING: ThreadSanitizer" "$log" || [ -z "$again" ] || ! run "$p" "$again"; then
        failed+=("$p")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "tsan.sh: reports or failures in: ${failed[*]}" >&2
    exit 1
fi
echo "tsan.sh: no reports"
