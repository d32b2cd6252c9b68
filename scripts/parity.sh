#!/usr/bin/env bash
# Renders patches with the Linux plug-ins (plughost over dist/linux32) and
# with the Windows ones (the same command over dist/win32, which plughost
# hands to its Windows build under Wine) and holds
# the recordings against each other sample by sample. A channel may differ
# only by the bound scripts/parity_tolerances.json gives it, with its cause.
# Needs both builds; Wine must be usable (test.sh runs this while it is up).
# Usage: scripts/parity.sh [PATCH.json...]   (default: the demo and patches/parity/)
set -uo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

LINUX_HOST="$ROOT/build/linux32/host/cli/plughost"
WINDOWS_HOST="$ROOT/build/win32/host/cli/plughost.exe"
WORK="$ROOT/build/parity"
for needed in "$LINUX_HOST" "$WINDOWS_HOST" "$ROOT/dist/linux32" "$ROOT/dist/win32"; do
  [ -e "$needed" ] || { echo "parity: $needed is missing: build linux32 and win32 first" >&2; exit 1; }
done
rm -rf "$WORK"
mkdir -p "$WORK/audio"

# The WAVE files the player patches play: a 16-bit and a 24-bit take of one
# recording, written by plughost itself.
"$LINUX_HOST" render scripts/parity_source.json -q --no-progress --wav "$WORK/audio/source.wav" \
  --audio "$WORK/audio/tone16.wav" --audio-pins ramp.Out,sine.Out --bits 16 || exit 1
"$LINUX_HOST" render scripts/parity_source.json -q --no-progress --wav "$WORK/audio/source.wav" \
  --audio "$WORK/audio/tone24.wav" --audio-pins ramp.Out,sine.Out --bits 24 || exit 1

if [ $# -gt 0 ]; then patches=("$@"); else patches=(patches/demo.json patches/parity/*.json); fi
failed=()
for patch in "${patches[@]}"; do
  name="$(basename "$patch" .json)"
  step "parity: $name"
  dir="$WORK/$name"
  mkdir -p "$dir"
  python3 scripts/parity_patch.py "$patch" linux32 "$WORK/audio" >"$dir/linux.json" &&
    python3 scripts/parity_patch.py "$patch" win32 "$WORK/audio" >"$dir/windows.json" || {
      failed+=("$name: patch"); continue; }
  "$LINUX_HOST" render "$dir/linux.json" -q --no-progress --wav "$dir/linux.wav" || {
    failed+=("$name: Linux render"); continue; }
  "$LINUX_HOST" render "$dir/windows.json" -q --no-progress --wav "$dir/windows.wav" || {
    failed+=("$name: Windows render"); continue; }
  "$LINUX_HOST" compare "$dir/linux.wav" "$dir/windows.wav" --tolerance 0 >"$dir/compare.txt"
  [ $? -le 1 ] || { cat "$dir/compare.txt"; failed+=("$name: compare"); continue; }
  python3 scripts/parity_check.py "$name" "$dir/compare.txt" scripts/parity_tolerances.json ||
    failed+=("$name: beyond its bounds")
done

step "parity summary"
if [ ${#failed[@]} -eq 0 ]; then echo "parity: ${#patches[@]} patches, every channel within its bound"; exit 0; fi
printf 'parity failed: %s\n' "${failed[@]}"
exit 1
