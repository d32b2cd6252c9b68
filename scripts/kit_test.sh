#!/usr/bin/env bash
# The module developers' kit as a module developer meets it, after both
# builds (build/linux32, build/win32) and with Wine up: the kit installed
# from both into a scratch prefix; the kit alone configured without any of
# the tools' packages; the template copied outside the source tree, built,
# validated and rendered for both targets against the prefix, referencing
# nothing of the source tree; every code snippet of the framework guide
# compiled for both targets; and the Windows files add_plugin must refuse,
# refused with their messages. Exits non-zero on the first failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

work="$(mktemp -d /tmp/se-kit.XXXXXX)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "kit: $*" >&2; exit 1; }

step "kit: installing build/linux32 and build/win32 into $prefix"
cmake --install build/linux32 --prefix "$prefix" >"$work/install.log"
cmake --install build/win32 --prefix "$prefix" >>"$work/install.log"
if grep -r -l -F "$ROOT" "$prefix/lib/cmake" "$prefix/include"; then
  fail "the kit's package names files of the source tree $ROOT"
fi
for file in bin/plughost bin/plugval bin/plughost.exe bin/plugval.exe \
    lib/cmake/se_kit/se_kitConfig.cmake lib/cmake/se_kit/toolchains/win32.cmake \
    include/plugin_interface/first_interface.h; do
  [ -e "$prefix/$file" ] || fail "the install lacks $file"
done

for toolchain in linux32 mingw-i686; do
  step "kit: the kit alone ($toolchain) configures, builds and installs with no tool package"
  only="$work/kit-only-$toolchain"
  { cmake -S "$ROOT" -B "$only" -G Ninja -DSE_KIT_ONLY=ON \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/$toolchain.cmake" \
      -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON &&
    cmake --build "$only" -j "$JOBS" && cmake --install "$only" --prefix "$only/prefix"; } \
    >"$only.log" 2>&1 || { cat "$only.log"; fail "the kit alone ($toolchain) does not configure, build or install"; }
  [ -e "$only/prefix/lib/cmake/se_kit/se_kitConfig.cmake" ] || fail "the kit alone installs no package"
  [ ! -e "$only/prefix/bin" ] || fail "the kit alone installs programs"
done

cp -r templates/module "$work/template"
rm -rf "$work/template/build"

step "kit: the template's modules in a project that adds the source tree as a subdirectory"
mkdir -p "$work/subdirectory"
cat >"$work/subdirectory/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(modules_beside_the_kit LANGUAGES C CXX)
set(SE_KIT_ONLY ON)
add_subdirectory("$ROOT" se_kit)
add_plugin(gain FILE TPL_Gain KIND sem FRAMEWORK se_sdk2_checked
  SOURCES "$work/template/gain/gain.cpp" "$work/template/gain/entry.cpp")
add_plugin(hold FILE TPL_Hold KIND sep FRAMEWORK sep_framework_host_pins
  SOURCES "$work/template/hold/hold.cpp" "$work/template/hold/entry.cpp")
EOF
for toolchain in linux32 mingw-i686; do
  sub="$work/subdirectory/build-$toolchain"
  { cmake -S "$work/subdirectory" -B "$sub" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/$toolchain.cmake" &&
    cmake --build "$sub" -j "$JOBS"; } >"$sub.log" 2>&1 ||
    { cat "$sub.log"; fail "the template's modules do not build beside the kit as a subdirectory ($toolchain)"; }
  [ -e "$sub/dist/TPL_Gain.sem" ] && [ -e "$sub/dist/TPL_Hold.sep" ] ||
    fail "the subdirectory build ($toolchain) left no plug-in files in $sub/dist"
done
exports="$(nm -D --defined-only "$work/subdirectory/build-linux32/dist/TPL_Gain.sem" | awk '{print $3}' | sort | tr '\n' ' ')"
[ "$exports" = "getModuleProperties makeModule " ] ||
  fail "the subdirectory build's TPL_Gain.sem exports $exports"
for target in linux32 win32; do
  step "kit: the template for $target, from $work/template"
  (cd "$work/template" &&
    cmake --preset "$target" -DCMAKE_PREFIX_PATH="$prefix" >"$work/template-$target.log" &&
    cmake --build --preset "$target" >>"$work/template-$target.log") ||
    { cat "$work/template-$target.log"; fail "the template does not build for $target"; }
  (cd "$work/template" && ctest --preset "$target" -j "$JOBS") || fail "the template's tests fail on $target"
  build="$work/template/build/$target"
  if grep -l -r --include=CMakeCache.txt --include='*.ninja' --include=CTestTestfile.cmake \
      -F "$ROOT" "$build"; then
    fail "the template's $target build names files of the source tree $ROOT"
  fi
  reports=("$build"/plugval.*.xml)
  [ -e "${reports[0]}" ] || fail "no JUnit report in $build"
  grep -q "classname=\"plugval.$target." "${reports[@]}" || fail "the JUnit class names lack $target"
  ! grep -h -o 'classname="[^"]*"' "${reports[@]}" | grep -v "plugval.$target." ||
    fail "a JUnit class name of the $target run names another target"
  echo "template on $target: ${#reports[@]} JUnit reports, every class name under plugval.$target"
done

for target in linux32 win32; do
  step "kit: the framework guide's snippets for $target"
  cmake -S docs/snippets -B "$work/snippets-$target" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/se_kit/toolchains/$target.cmake" \
    >"$work/snippets-$target.log" 2>&1 &&
    cmake --build "$work/snippets-$target" -j "$JOBS" >>"$work/snippets-$target.log" 2>&1 ||
    { cat "$work/snippets-$target.log"; fail "a snippet of docs/framework_guide.md does not build for $target"; }
  grep -h "^-- guide:" "$work/snippets-$target.log"
  ctest --test-dir "$work/snippets-$target" --output-on-failure --no-tests=error ||
    fail "a plug-in of the guide's snippets fails plugval on $target"
done

step "kit: add_plugin refuses Windows files that import too much"
refused="$work/refused"
cmake -S tests/kit/refused_module -B "$refused" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/se_kit/toolchains/win32.cmake" >"$refused.log" 2>&1 ||
  { cat "$refused.log"; fail "the refused modules do not configure"; }
for case in "refused_threads:the C++ runtime's thread support:Refused_Threads" \
            "refused_user32:it imports USER32.dll:Refused_User32"; do
  IFS=: read -r target message file <<<"$case"
  if cmake --build "$refused" --target "$target" >"$refused-$target.log" 2>&1; then
    fail "add_plugin built $target"
  fi
  tr -s ' \n' ' ' <"$refused-$target.log" | grep -q -F "$message" ||
    { cat "$refused-$target.log"; fail "$target failed without saying \"$message\""; }
  [ ! -e "$refused/dist/$file.sem" ] || fail "the refused $file.sem was left in place"
  echo "$target refused: \"$message\""
done
echo "kit: all checks passed"
