#!/usr/bin/env bash
# plugval_seeds.sh PLUGVAL FIRST LAST JOBS [PLUGVAL OPTIONS AND FILES...]
# Runs plugval once for every seed from FIRST to LAST, JOBS runs at a time,
# and fails naming each seed with the checks that failed under it, so that a
# failure can be rerun with --seed.
set -uo pipefail
if [ $# -lt 5 ]; then
  echo "usage: $0 PLUGVAL FIRST LAST JOBS [OPTIONS] FILES..." >&2
  exit 2
fi
plugval="$1" first="$2" last="$3" jobs="$4"
shift 4
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
export plugval reports

seq "$first" "$last" | xargs -P "$jobs" -I{} sh -c \
  '"$plugval" --seed {} --only-failed "$@" >"$reports/{}.txt" 2>&1; echo $? >"$reports/{}.rc"' sh "$@"

failed=0
for seed in $(seq "$first" "$last"); do
  rc="$(cat "$reports/$seed.rc" 2>/dev/null || echo missing)"
  [ "$rc" = 0 ] && continue
  failed=$((failed + 1))
  # The report names each file's module on its header line, then lists the
  # failed checks under it.
  checks="$(awk '
    /^[^ ].*  "[^"]*", (first|second) interface$/ { split($0, q, "\""); module = q[2]; next }
    /^  [a-z]+ +FAILED / { name = $1; sub(/^  [a-z]+ +FAILED +[^ ]+ +/, ""); print module ":" name ": " $0 }
  ' "$reports/$seed.txt")"
  if [ -n "$checks" ]; then
    while IFS= read -r line; do echo "seed $seed: $line"; done <<<"$checks"
  else
    echo "seed $seed: plugval exited with $rc:"
    tail -n 20 "$reports/$seed.txt" | sed 's/^/    /'
  fi
done
total=$((last - first + 1))
echo "plugval_seeds: $failed of $total seeds failed (seeds $first to $last)"
[ "$failed" -eq 0 ]
