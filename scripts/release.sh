#!/usr/bin/env bash
# Builds a release from a clean tree (the committed files of HEAD, unpacked
# into build/release/tree, so that neither uncommitted changes nor earlier
# builds slip in) and writes into out/release/:
#   <collection>-<version>-win32.zip          the eight Windows files, the
#                                              manual, the change log, SHA256SUMS
#   <collection>-<version>-linux32.zip        the eight Linux files and their
#                                              symbols, the change log, SHA256SUMS
#   <collection>-<version>-win32-symbols.zip  the Windows files' symbols (for
#                                              reading a user's crash report)
# The collection's name and version come from collection.json. The manual is
# regenerated from the tree's own built files first, and the release stops
# when it differs from the one checked in. Archives are the same bytes from
# every build of the same commit (scripts/release_archive.py).
#
#   scripts/release.sh                build, check the manual, pack
#   scripts/release.sh --pack TREE OUT  pack the archives of a tree already built
set -euo pipefail
source "$(dirname "$0")/common.sh"

field() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1/collection.json" "$2"; }
shipped_files() { python3 -c 'import json, sys; print("\n".join(sorted(json.load(open(sys.argv[1]))["files"])))' "$1/collection.json"; }

pack() {
  local tree="$1" out="$2" name version stage file
  name="$(field "$tree" name)"
  version="$(field "$tree" version)"
  stage="$tree/build/release-stage"
  rm -rf "$stage"
  mkdir -p "$out"
  local win="$stage/$name-$version-win32" linux="$stage/$name-$version-linux32"
  local symbols="$stage/$name-$version-win32-symbols"
  mkdir -p "$win/manual/pictures" "$linux/symbols" "$symbols"
  for file in $(shipped_files "$tree"); do
    cp "$tree/dist/win32/$file" "$win/"
    cp "$tree/build/win32/symbols/$file.debug" "$symbols/"
    cp "$tree/dist/linux32/$file" "$linux/"
    cp "$tree/build/linux32/symbols/$file.debug" "$linux/symbols/"
  done
  cp "$tree"/docs/manual/*.md "$tree"/docs/manual/*.html "$win/manual/"
  cp "$tree"/docs/manual/pictures/*.png "$win/manual/pictures/"
  for folder in "$win" "$linux" "$symbols"; do cp "$tree/CHANGES.md" "$folder/"; done
  for folder in "$win" "$linux" "$symbols"; do
    python3 "$tree/scripts/release_archive.py" "$folder" "$out/$(basename "$folder").zip"
  done
}

if [ "${1:-}" = "--pack" ]; then
  [ $# -eq 3 ] || { echo "usage: scripts/release.sh [--pack TREE OUT]" >&2; exit 2; }
  pack "$(cd "$2" && pwd)" "$3"
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: scripts/release.sh [--pack TREE OUT]" >&2; exit 2; }

cd "$ROOT"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: the work tree has uncommitted changes; the release is built from HEAD without them" >&2
fi
tree="$ROOT/build/release/tree"
step "a clean tree of $(git rev-parse --short HEAD) in $tree"
rm -rf "$ROOT/build/release"
mkdir -p "$tree"
git archive HEAD | tar -x -C "$tree"

for preset in linux32 win32; do
  step "build: $preset (the shipped files$([ $preset = linux32 ] && echo ' and plughost'))"
  (cd "$tree" && cmake --preset "$preset" -DBUILD_TESTING=OFF -DSE_BENCHMARKS=OFF >/dev/null &&
    cmake --build --preset "$preset" -j 6 --target shipped_files $([ $preset = linux32 ] && echo plughost))
done

step "the manual, regenerated from the tree's own files and held against the one checked in"
(cd "$tree" && bash scripts/manual.sh --check)

step "packing into out/release"
rm -rf "$ROOT/out/release"
pack "$tree" "$ROOT/out/release"
(cd "$ROOT/out/release" && sha256sum -- *.zip | tee SHA256SUMS)
