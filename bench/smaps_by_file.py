#!/usr/bin/env python3
"""What a process's memory is made of: its /proc/<pid>/smaps (or a copy, such as the ones
bench_client_idle keeps with QOR_BENCH_SMAPS) summed by what is mapped (a file, the heap, anonymous
memory, shared memory), largest proportional set first, in MiB.

    python3 bench/smaps_by_file.py PID|SMAPS_FILE [ROWS]

rss counts a page in full however many processes map it; pss shares it among them; anon is memory
the process made (a file's pages it wrote become anonymous too); dirty is what was written (anon
included, and shared memory). Clean file pages (rss - dirty) are the ones the kernel can drop and
read again from the file."""
import os
import sys
from collections import defaultdict

FIELDS = {"Rss": "rss", "Pss": "pss", "Anonymous": "anon", "Private_Dirty": "dirty", "Shared_Dirty": "dirty"}


def read(path):
    sums = defaultdict(lambda: defaultdict(int))
    name = None
    with open(path) as f:
        for line in f:
            head = line.split(None, 1)[0]
            if "-" in head and not head.endswith(":"):
                parts = line.split(None, 5)
                name = parts[5].strip() if len(parts) > 5 and parts[5].strip() else "[anonymous]"
                if name.startswith("/SYSV") or name.startswith("/memfd:") or name.startswith("/dev/shm"):
                    name = "[shared memory] " + name
                else:
                    name = os.path.basename(name) if name.startswith("/") else name
            elif head.endswith(":") and head[:-1] in FIELDS and name is not None:
                sums[name][FIELDS[head[:-1]]] += int(line.split()[1])
    return sums


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    source = sys.argv[1]
    path = f"/proc/{source}/smaps" if source.isdigit() else source
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    sums = read(path)
    order = sorted(sums.items(), key=lambda kv: -kv[1]["pss"])
    mib = lambda kib: f"{kib / 1024:8.1f}"
    print(f"{'mapped':<40} {'rss':>8} {'pss':>8} {'anon':>8} {'dirty':>8}")
    rest = defaultdict(int)
    for i, (name, v) in enumerate(order):
        if i < rows:
            print(f"{name[:40]:<40} {mib(v['rss'])} {mib(v['pss'])} {mib(v['anon'])} {mib(v['dirty'])}")
        else:
            for k in ("rss", "pss", "anon", "dirty"):
                rest[k] += v[k]
    if rest:
        print(f"{'the other ' + str(len(order) - rows) + ' mappings':<40} {mib(rest['rss'])} {mib(rest['pss'])} "
              f"{mib(rest['anon'])} {mib(rest['dirty'])}")
    total = {k: sum(v[k] for v in sums.values()) for k in ("rss", "pss", "anon", "dirty")}
    print(f"{'all':<40} {mib(total['rss'])} {mib(total['pss'])} {mib(total['anon'])} {mib(total['dirty'])}")


if __name__ == "__main__":
    main()
