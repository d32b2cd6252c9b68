#!/usr/bin/env bash
# Builds both targets and the sanitizer build, and runs the whole suite
# natively, under Wine and under the sanitizers. Exits non-zero on any failure.
set -uo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"
mkdir -p build

step "installing what is missing"
bash scripts/install-deps.sh || exit 1

failed=()
passed_count=0
failed_count=0
run_preset() {
  local preset="$1"
  if ! configure_and_build "$preset"; then failed+=("$preset: build"); return; fi
  step "tests: $preset"
  ctest --preset "$preset" -j "$JOBS" 2>&1 | tee "build/ctest-$preset.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=("$preset: tests")
  # "100% tests passed, 0 tests failed out of 17"
  local line total bad
  line=$(grep -E 'tests failed out of [0-9]+' "build/ctest-$preset.log" | tail -1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  if [ -n "$line" ]; then
    passed_count=$((passed_count + total - bad))
    failed_count=$((failed_count + bad))
  fi
}

run_preset linux32
run_preset linux32-asan

step "fuzzing the WAVE player for a minute and its reader for two million inputs"
bash fuzz/run.sh 60 2000000 >build/fuzz.log 2>&1 || { tail -40 build/fuzz.log; failed+=("fuzz: a finding, see build/fuzz.log"); }
grep -E "^(==|stat::(number_of_executed_units|average_exec_per_sec)|fuzz:)" build/fuzz.log
start_wine
run_preset win32
step "the Linux and Windows plug-ins, rendered and held against each other"
bash scripts/parity.sh || failed+=("parity: the Linux and Windows renders differ, see above")
step "the Windows plug-in files through the Linux plughost and plugval"
if PLUGHOST="$ROOT/build/linux32/host/cli/plughost" PLUGVAL="$ROOT/build/linux32/host/validate/plugval" \
    SOURCE="$ROOT" WIN32_BUILD="$ROOT/build/win32" python3 tests/cli/windows_relay_test.py; then
  passed_count=$((passed_count + 1))
else
  failed+=("windows relay: tests/cli/windows_relay_test.py")
  failed_count=$((failed_count + 1))
fi
step "the kit: installed, the kit alone, the template and the guide's snippets on both targets"
if bash scripts/kit_test.sh; then
  passed_count=$((passed_count + 1))
else
  failed+=("kit: scripts/kit_test.sh")
  failed_count=$((failed_count + 1))
fi
stop_wine

step "summary"
if [ ${#failed[@]} -eq 0 ]; then
  echo "all suites passed on linux32, linux32-asan and win32"
  echo "$passed_count passed, $failed_count failed"
  exit 0
fi
printf 'failed: %s\n' "${failed[@]}"
echo "$passed_count passed, $failed_count failed"
exit 1
