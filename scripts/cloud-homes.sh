#!/usr/bin/env bash
# Sweeps seeds of the many-homes cloud test (tests/SessionManager/Cloud/ManyHomesTest.cpp): three
# client homes of one account edit, sync by every road, get killed and restart against the
# sandbox's cloud store, and must end equal to each other, to the cloud and to what the edits meant.
# Runs the sanitizer test build (scripts/test.sh builds it), or the build folder QOR_BUILD names
# (e.g. QOR_BUILD=build/rel, a Release build with QOR_TESTS=ON, several times faster); prints each
# failing seed with the list it is in (the logs of its chunk kept beside the test program), then how
# many seeds ran and how long they took. The test keeps two lists: kSeeds, which CI runs (every seed
# that once failed and passes since), and kPriced, the seeds that end in a price of the kept formats
# (docs/cloud-sync.md), each with its price's name. A failing seed in neither list is a fault until
# traced to a price; one of CI's seeds failing is a fault. The sweep fails for those and for a run
# that did not finish, not for a seed that ends in its known price.
#
#   bash scripts/cloud-homes.sh [count] [first seed]      (default: 1000 seeds from 1000)
#   bash scripts/cloud-homes.sh --kills                    (a kill at every write of each road)
#   bash scripts/cloud-homes.sh --kills timer,wlrun        (of the roads named: forced, timer, upall, wlrun)
#
# QOR_JOBS bounds the parallel runs (each run is a broker and three homes, several processes).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QOR_BUILD:-build/test}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
folder="$build/tests/SessionManager/Cloud"
program="$folder/test_SessionManager_Cloud"
[ -x "$program" ] || { echo "cloud-homes.sh: no test program in $build (bash scripts/test.sh -R ManyHomes builds the sanitizer one)" >&2; exit 2; }
# The program finds its resources from where it lies and runs where CTest runs it.
cd "$folder"
if [ "${1:-}" = "--kills" ]; then
    QOR_CLOUD_HOMES_KILLS=${2:-1} ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} exec "$program" --gtest_filter=ManyHomes.Kills*
fi
count=${1:-1000}
first=${2:-1000}
jobs=${QOR_JOBS:-$(nproc)}
logs=$(mktemp -d)
# A copy, so that a build during the sweep does not mix two programs; beside the original, so that
# it finds the same resources (a copy elsewhere ran without the shipped settings).
copy="$folder/.test_SessionManager_Cloud.sweep.$$"
trap 'rm -rf "$logs" "$copy"' EXIT
cp "$program" "$copy"
program="$copy"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
start=$(date +%s)
# Chunks of ten seeds, run side by side.
chunk=10
seq "$first" "$chunk" $((first + count - 1)) | xargs -P "$jobs" -I{} sh -c '
    n=$(( '"$first"' + '"$count"' - {} )); [ "$n" -gt '"$chunk"' ] && n='"$chunk"'
    QOR_CLOUD_HOMES_SEEDS="{}:$n" "'"$program"'" --gtest_filter=ManyHomes.* >"'"$logs"'/{}.log" 2>&1 || true'
# "FAILED SEED <seed> <list>", the list "price=<name>", "ci" or "new" (ManyHomesTest.cpp's ListOf).
failures=$(grep -h "^FAILED SEED" "$logs"/*.log | awk '{print $3, $4}' | sort -n || true)
failed=$(echo "$failures" | awk 'NF {print $1}')
faults=$(echo "$failures" | awk '$2 !~ /^price=/ {print $1}')
crashed=$(grep -L "FAILED SEED\|PASSED" "$logs"/*.log || true)
echo "$failures" | while read -r seed list; do
    case "$list" in
        "") ;;
        price=*) echo "failing seed: $seed, its price: ${list#price=}" ;;
        ci) echo "failing seed: $seed, one of CI's seeds (kSeeds): a fault" ;;
        *) echo "failing seed: $seed, in neither list: trace it" ;;
    esac
done
for log in $crashed; do echo "run did not finish: $(basename "$log" .log) (see its log)"; cat "$log" | tail -20; done
# A seed that fails now and then may never fail again: its chunk's log, with the story the test
# prints, outlives the sweep.
if [ -n "$failed$crashed" ]; then
    kept="$folder/cloud-homes-failed.$first.$$"
    mkdir -p "$kept"
    for log in $(grep -l "^FAILED SEED" "$logs"/*.log || true) $crashed; do cp "$log" "$kept/"; done
    echo "logs of the failing chunks: $kept"
fi
echo "$count seeds from $first in $build in $(( $(date +%s) - start )) s; $(echo "$failed" | grep -c . || true) failed, $(echo "$faults" | grep -c . || true) of them in no price"
[ -z "$faults" ] && [ -z "$crashed" ]
