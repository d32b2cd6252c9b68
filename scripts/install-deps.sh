#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need; safe to run again.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  cmake ninja-build g++ g++-multilib
  g++-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386
  googletest
  libbenchmark-dev:i386 libsndfile1-dev:i386
  libcli11-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  gnuplot-nox sox python3 python3-jsonschema python3-markdown
  time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
