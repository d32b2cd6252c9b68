#!/usr/bin/env bash
# Peak memory of plughost rendering 10 s of a chain of 10 and of 1000
# one-sample delays, and their ratio: what the host holds should grow with
# the patch, not with the render's length. Needs a linux32 build (as
# scripts/bench.sh makes); appends its lines to build/bench-results/table.txt.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

plughost="build/linux32/host/cli/plughost"
plugin="$ROOT/dist/linux32/ZT_One_Tick.sem"
for f in "$plughost" "$plugin"; do
  [ -e "$f" ] || { echo "bench_memory: $f is missing; build the linux32 preset first" >&2; exit 1; }
done
if [ ! -x /usr/bin/time ]; then bash scripts/install-deps.sh; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p build/bench-results

# Writes the patch of a chain of $1 delays, Active ON, the first fed by a
# sine, recording only the last delay's output.
write_chain() {
  python3 - "$1" "$plugin" >"$work/chain_$1.json" <<'PY'
import json, sys
n, plugin = int(sys.argv[1]), sys.argv[2]
instances = {"d0": {"plugin": "one_tick",
                    "pins": {"Active": "ON",
                             "Signal In": {"stream": "sine", "frequency": 220, "amplitude": 5}}}}
for k in range(1, n):
    instances[f"d{k}"] = {"plugin": "one_tick", "pins": {"Active": "ON"}}
print(json.dumps({
    "sample_rate": 44100,
    "block_size": 64,
    "length": "10s",
    "plugins": {"one_tick": plugin},
    "instances": instances,
    "connections": [{"from": f"d{k - 1}.Out", "to": f"d{k}.Signal In"} for k in range(1, n)],
    "record": [f"d{n - 1}.Out"],
}, indent=1))
PY
}

# Prints the peak resident set size (kB) of rendering the chain of $1.
peak_kb() {
  write_chain "$1"
  /usr/bin/time -v -o "$work/time_$1.txt" \
    "$plughost" render "$work/chain_$1.json" --wav "$work/chain_$1.wav" -q --no-progress >/dev/null
  sed -nE 's/^\s*Maximum resident set size \(kbytes\): ([0-9]+)/\1/p' "$work/time_$1.txt"
}

step "peak memory of plughost rendering 10 s of a chain of one-sample delays"
small=$(peak_kb 10)
large=$(peak_kb 1000)
{
  echo
  echo "plughost peak memory, 10 s at block 64 (goal: ratio at most 2)"
  printf '%-44s %10s kB\n' "chain of 10 delays" "$small" "chain of 1000 delays" "$large"
  awk -v a="$large" -v b="$small" 'BEGIN { printf "%-44s %10.2f\n", "ratio 1000 / 10", a / b }'
} | tee -a build/bench-results/table.txt
