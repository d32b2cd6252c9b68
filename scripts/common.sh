# Shared by the project's commands: paths, Wine's environment, step output.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"
export WINEDEBUG=-all
export WINEPREFIX="$ROOT/build/wine-prefix"
export WINEDLLOVERRIDES="mscoree,mshtml="

step() { printf '\n==> %s\n' "$*"; }

configure_and_build() {
  local preset="$1"
  step "configure and build: $preset"
  cmake --preset "$preset" >"$ROOT/build/configure-$preset.log" 2>&1 || {
    cat "$ROOT/build/configure-$preset.log"; return 1; }
  cmake --build --preset "$preset" -j "$JOBS"
}

start_wine() {
  step "starting one wineserver for the run ($WINEPREFIX)"
  mkdir -p "$WINEPREFIX"
  wineserver -p 2>/dev/null || true  # one may be running for this prefix already
  timeout 300 wineboot -i >/dev/null 2>&1 || true
}

stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
