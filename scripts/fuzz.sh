#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz and runs a campaign: each target from its seed corpus for a number of minutes, three
# at a time, with leak detection on. Not part of CI: a campaign takes hours.
#
#   bash scripts/fuzz.sh [-m MINUTES] [-o FOLDER] [-p PARALLEL] [TARGET[=MINUTES]...]
#
#   -m  minutes a target runs (default 5); TARGET=MINUTES gives one target its own, as in
#       `bash scripts/fuzz.sh tc_step_answers=30 xh_answers=30`
#   -o  the campaign's folder (default build/fuzz-runs/<date and time>): corpus/<target> the final
#       corpus, findings/<target> the inputs that crashed, leaked or hung (and slow-unit-* those
#       over ten seconds, which libFuzzer keeps without stopping), logs/<target>.log
#   -p  targets run at once (default 3), each at nice 10
#   No target named: every target of fuzz/CMakeLists.txt.
#
# Exits non-zero when the build fails or any target stopped on a finding. The summary lists per
# target the minutes, the inputs run, inputs a second, peak memory, corpus size, findings, and
# whether libFuzzer gave up the per-input leak check (a target whose work outlives its input).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

minutes=5
parallel=3
out="$root/build/fuzz-runs/$(date -u +%Y%m%d-%H%M%S)"
while getopts "m:o:p:" opt; do
    case $opt in
    m) minutes=$OPTARG ;;
    o) out=$OPTARG ;;
    p) parallel=$OPTARG ;;
    *) sed -n '2,/^set -euo/{/^#/p}' "${BASH_SOURCE[0]}"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
mkdir -p "$out" && out=$(cd "$out" && pwd)

declare -A runMinutes=()
targets=()
if [ $# -eq 0 ]; then
    mapfile -t targets < <(sed -n 's/^qor_fuzz(\([a-z0-9_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt")
else
    for arg in "$@"; do
        name=${arg%%=*}
        targets+=("$name")
        [ "$name" != "$arg" ] && runMinutes[$name]=${arg#*=}
    done
fi
for name in "${targets[@]}"; do
    [ -d "$root/fuzz/corpus/$name" ] || { echo "fuzz.sh: no target $name" >&2; exit 2; }
done

build="$root/build/fuzz"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON \
      -DQOR_FUZZ=ON -DQOR_TESTS=ON -DCMAKE_C_FLAGS="-O1" -DCMAKE_CXX_FLAGS="-O1" \
      -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null
cmake --build "$build" -j "${QOR_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

mkdir -p "$out/corpus" "$out/findings" "$out/logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run() {
    local name=$1 seconds=$2
    mkdir -p "$out/corpus/$name" "$out/findings/$name"
    cp -n "$root/fuzz/corpus/$name"/* "$out/corpus/$name/" 2>/dev/null || true
    local rc=0
    # A target's own scratch files stay in the campaign's folder.
    (cd "$out/findings/$name" &&
        nice -n 10 "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$out/findings/$name/" "$out/corpus/$name") \
        >"$out/logs/$name.log" 2>&1 || rc=$?
    echo "$rc" >"$out/logs/$name.rc"
}

echo "fuzz.sh: ${#targets[@]} targets, $parallel at a time, into $out"
running=0
for name in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run "$name" $((${runMinutes[$name]:-$minutes} * 60)) &
    running=$((running + 1))
done
wait || true

final() { sed -n "s/^stat::$2: *//p" "$out/logs/$1.log" | tail -1; }
status=0
printf '%-28s %5s %11s %8s %7s %7s %8s %s\n' target min runs runs/s rss_mb corpus findings notes
for name in "${targets[@]}"; do
    log="$out/logs/$name.log"
    rc=$(cat "$out/logs/$name.rc")
    runs=$(final "$name" number_of_executed_units)
    # A run that stopped on a finding prints no "Done" line.
    secs=$( (grep -o 'Done [0-9]* runs in [0-9]* second' "$log" || true) | tail -1 | awk '{print $5}')
    rate=$([ -n "$runs" ] && [ -n "$secs" ] && [ "$secs" -gt 0 ] && echo $((runs / secs)) || echo -)
    findings=$(find "$out/findings/$name" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
                    -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    slow=$(find "$out/findings/$name" -maxdepth 1 -type f -name 'slow-unit-*' | wc -l)
    notes=""
    [ "$rc" != 0 ] && notes="stopped (exit $rc)" && status=1
    [ "$slow" != 0 ] && notes="$notes slowest input $(final "$name" slowest_unit_time_sec) s"
    grep -q 'disabled leak detection' "$log" && notes="$notes leak check given up"
    printf '%-28s %5s %11s %8s %7s %7s %8s %s\n' "$name" "${runMinutes[$name]:-$minutes}" "${runs:--}" "$rate" \
        "$(final "$name" peak_rss_mb)" "$(find "$out/corpus/$name" -type f | wc -l)" "$findings" "$notes"
done
exit $status
