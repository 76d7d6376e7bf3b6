#!/usr/bin/env bash
# What the window client's memory costs after a person's round through the tabs and the web pages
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
# per run, the client's proportional set (PSS, MiB) just after each round, the worst of those (the
# goal: at most 120 MiB after every round) with the resident set (RSS), anonymous and dirty memory
# of that reading, the PSS after the pages were released, and the web processes' PSS after the
# last round, with the load average. RSS counts the shared and clean file pages in full; PSS is
# the client's share of the machine's memory (bench/ClientProcess.h).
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

printf '%-32s %-41s %-14s %6s %6s %6s %8s %7s %6s\n' program "PSS after each round (MiB)" "worst (round)" RSS anon dirty released web load
for _ in $(seq "$pairs"); do
    for program in "${programs[@]}"; do
        json=$(QOR_BENCH_CLIENT="$program" "$bench" --benchmark_filter="^$use/" --benchmark_format=json 2>/dev/null)
        load=$(cut -d' ' -f1 /proc/loadavg)
        python3 - "$program" "$load" "$json" <<'EOF'
import json, sys
program, load, text = sys.argv[1], sys.argv[2], sys.argv[3]
runs = json.loads(text).get("benchmarks", [])
if not runs:
    print(f"{program[-32:]:<32} failed: no run")
    sys.exit(0)
r = runs[0]
if "client_worst_pss_KiB" not in r:
    print(f"{program[-32:]:<32} failed: {r.get('error_message', 'no figures')}")
    sys.exit(0)
mib = lambda key: r[key] / 1024
rounds = sorted((int(k[len("client_round"):-len("_pss_KiB")]), v) for k, v in r.items()
                if k.startswith("client_round") and k.endswith("_pss_KiB"))
shown = rounds if len(rounds) <= 6 else rounds[:3] + [(0, None)] + rounds[-2:]
per_round = " ".join("   ..." if v is None else f"{v / 1024:6.1f}" for _, v in shown)
worst = r["client_worst_pss_KiB"]
at = max(rounds, key=lambda x: x[1])[0]
verdict = f"{worst / 1024:.1f} ({at})" + ("" if worst <= r["goal_worst_pss_KiB"] else " over")
print(f"{program[-32:]:<32} {per_round:<41} {verdict:<14} {mib('client_worst_rss_KiB'):6.1f} "
      f"{mib('client_worst_anon_KiB'):6.1f} {mib('client_worst_dirty_KiB'):6.1f} "
      f"{mib('client_released_pss_KiB'):8.1f} {mib('web_last_pss_KiB'):7.1f} {load:>6}")
EOF
    done
done
