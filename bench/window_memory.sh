#!/usr/bin/env bash
# The window client's resident memory after a person's round through the tabs and the web pages
# (bench_client_idle's BM_MemoryAfterUse), for one build or two side by side: the runs alternate
# between the programs, so both see the same minutes of the machine's load.
#
#   [QOR_BENCH_ROUNDS=n] [QOR_BENCH_TRADE=1] bash bench/window_memory.sh BENCH_BUILD [OTHER_QOR_CLIENT] [PAIRS]
#
# QOR_BENCH_TRADE=1 runs BM_MemoryAfterTradeUse instead: each round first logs in every sandbox
# account in turn, takes its trade forms and lists and logs out again (about four minutes a round).
# BENCH_BUILD is a build folder with QOR_BENCH=ON (bench_client_idle built); OTHER_QOR_CLIENT is
# another build's app/qor-client to compare with (its bundle is QOR_RESOURCES when set). Needs
# DISPLAY and xdotool, and a non-loopback interface with an address (docs/platform.md). Prints,
# per run, the client's resident MiB just after each round, the worst of those (the goal: at most
# 120 MiB after every round) and after the pages were released, and the web processes' after the
# last round, with the load average.
set -euo pipefail
build=${1:?usage: window_memory.sh BENCH_BUILD [OTHER_QOR_CLIENT] [PAIRS]}
other=${2:-}
use=BM_MemoryAfterUse
[ "${QOR_BENCH_TRADE:-0}" = 1 ] && use=BM_MemoryAfterTradeUse
pairs=${3:-1}
bench="$build/bench/bench_client_idle"
[ -x "$bench" ] || { echo "window_memory.sh: $bench is not built" >&2; exit 1; }
programs=("$build/app/qor-client")
[ -n "$other" ] && programs+=("$other")

printf '%-40s %-41s %-14s %8s %7s %6s\n' program "after each round (MiB)" "worst (round)" released web load
for _ in $(seq "$pairs"); do
    for program in "${programs[@]}"; do
        json=$(QOR_BENCH_CLIENT="$program" "$bench" --benchmark_filter="^$use/" --benchmark_format=json 2>/dev/null)
        load=$(cut -d' ' -f1 /proc/loadavg)
        python3 - "$program" "$load" "$json" <<'EOF'
import json, sys
program, load, text = sys.argv[1], sys.argv[2], sys.argv[3]
runs = json.loads(text).get("benchmarks", [])
if not runs or "client_worst_KiB" not in runs[0]:
    print(f"{program[-40:]:<40} failed: {runs[0].get('error_message', 'no figures') if runs else 'no run'}")
    sys.exit(0)
r = runs[0]
rounds = sorted((int(k[len("client_round"):-len("_KiB")]), v) for k, v in r.items()
                if k.startswith("client_round") and k.endswith("_KiB"))
shown = rounds if len(rounds) <= 6 else rounds[:3] + [(0, None)] + rounds[-2:]
per_round = " ".join("   ..." if v is None else f"{v / 1024:6.1f}" for _, v in shown)
worst = r["client_worst_KiB"]
at = max(rounds, key=lambda x: x[1])[0]
verdict = f"{worst / 1024:.1f} ({at})" + ("" if worst <= r["goal_worst_KiB"] else " over")
print(f"{program[-40:]:<40} {per_round:<41} {verdict:<14} {r['client_released_KiB'] / 1024:8.1f} "
      f"{r['web_last_KiB'] / 1024:7.1f} {load:>6}")
EOF
    done
done
