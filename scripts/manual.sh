#!/usr/bin/env bash
# Regenerates the module manual (docs/manual/) from its sources
# (docs/manual/source/) and the plug-in files of a linux32 build: pin
# tables from the files' own descriptions, pictures rendered by plughost.
#   scripts/manual.sh            rewrite docs/manual
#   scripts/manual.sh --check    write it into build/manual-check and fail
#                                when the checked-in one differs
# Needs a linux32 build (plughost and dist/linux32), gnuplot and Debian's
# python3-markdown (scripts/install-deps.sh installs both).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
plughost="$ROOT/build/linux32/host/cli/plughost"
for needed in "$plughost" "$ROOT/dist/linux32"; do
  [ -e "$needed" ] || { echo "manual: $needed is missing: build linux32 first" >&2; exit 1; }
done
case "${1:-}" in
  "") exec "$python" scripts/manual.py --plughost "$plughost" --files dist/linux32 --out docs/manual ;;
  --check) exec "$python" scripts/manual.py --plughost "$plughost" --files dist/linux32 \
      --out build/manual-check --check docs/manual ;;
  *) echo "usage: scripts/manual.sh [--check]" >&2; exit 2 ;;
esac
