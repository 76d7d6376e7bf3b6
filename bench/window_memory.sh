#!/usr/bin/env bash
# The window client's resident memory after a person's round through the tabs and the web pages
# (bench_client_idle's BM_MemoryAfterUse), for one build or two side by side: the runs alternate
# between the programs, so both see the same minutes of the machine's load.
#
#   bash bench/window_memory.sh BENCH_BUILD [OTHER_QOR_CLIENT] [PAIRS]
#
# BENCH_BUILD is a build folder with QOR_BENCH=ON (bench_client_idle built); OTHER_QOR_CLIENT is
# another build's app/qor-client to compare with (its bundle is QOR_RESOURCES when set). Needs
# DISPLAY and xdotool, and a non-loopback interface with an address (docs/platform.md). Prints,
# per run, the client's resident MiB after the first round, after the last and after the pages
# were released, and the web processes' after the last round, with the load average.
set -euo pipefail
build=${1:?usage: window_memory.sh BENCH_BUILD [OTHER_QOR_CLIENT] [PAIRS]}
other=${2:-}
pairs=${3:-1}
bench="$build/bench/bench_client_idle"
[ -x "$bench" ] || { echo "window_memory.sh: $bench is not built" >&2; exit 1; }
programs=("$build/app/qor-client")
[ -n "$other" ] && programs+=("$other")

printf '%-48s %9s %9s %9s %9s %6s\n' program first last released web load
for _ in $(seq "$pairs"); do
    for program in "${programs[@]}"; do
        json=$(QOR_BENCH_CLIENT="$program" "$bench" --benchmark_filter=BM_MemoryAfterUse --benchmark_format=json 2>/dev/null)
        load=$(cut -d' ' -f1 /proc/loadavg)
        python3 - "$program" "$load" "$json" <<'EOF'
import json, sys
program, load, text = sys.argv[1], sys.argv[2], sys.argv[3]
runs = json.loads(text).get("benchmarks", [])
if not runs or "client_last_KiB" not in runs[0]:
    print(f"{program[-48:]:<48} failed: {runs[0].get('error_message', 'no figures') if runs else 'no run'}")
    sys.exit(0)
r = runs[0]
mib = lambda k: f"{r[k] / 1024:9.1f}"
print(f"{program[-48:]:<48} {mib('client_first_KiB')} {mib('client_last_KiB')} {mib('client_released_KiB')} "
      f"{mib('web_last_KiB')} {load:>6}")
EOF
    done
done
