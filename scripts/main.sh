#!/usr/bin/env bash
# Builds every plug-in for both targets, lists what each folder holds,
# loaded through the stand-in host (plughost list; the Windows files go to
# the Windows build under Wine), renders the demo patch into out/demo.wav,
# the audio file out/demo-audio.wav to play, and out/demo.png, and renders
# it again from the Windows files into out/demo-win32.wav.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"
mkdir -p build

step "installing what is missing"
bash scripts/install-deps.sh

configure_and_build linux32
configure_and_build win32

step "plug-ins in dist/linux32"
build/linux32/host/cli/plughost list dist/linux32

start_wine
trap stop_wine EXIT
step "plug-ins in dist/win32 (the Windows build of plughost under Wine)"
build/linux32/host/cli/plughost list dist/win32

step "rendering the demo (patches/demo.json into out/demo.wav, out/demo-audio.wav and out/demo.png)"
[ -f patches/audio/pluck.wav ] || python3 patches/audio/make_pluck.py
mkdir -p out
build/linux32/host/cli/plughost render patches/demo.json --wav out/demo.wav --audio out/demo-audio.wav --png out/demo.png

step "rendering the demo from the Windows plug-ins (out/demo-win32.wav; the Windows build under Wine)"
python3 scripts/parity_patch.py patches/demo.json win32 patches/audio >build/demo-win32.json
build/linux32/host/cli/plughost render build/demo-win32.json --wav out/demo-win32.wav --no-progress
