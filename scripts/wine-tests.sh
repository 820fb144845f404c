#!/usr/bin/env bash
# Runs every cross-built test program (DIR/bin/*_test.exe) under Wine, in a fresh Wine
# prefix in a temporary folder that is removed afterwards; no display is needed. Where
# the build has nwsettings.exe, then runs the command-line checks (wine-cli-checks.sh)
# against LINUX_NWSETTINGS, and builds and runs a consumer of the installed build.
# Exits non-zero when a program fails or cannot be started.
# Usage: scripts/wine-tests.sh [BUILD_DIR [LINUX_NWSETTINGS]]
#        (default build-win and build/bin/nwsettings)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
linux=${2:-build/bin/nwsettings}

wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[[ -n $wineserver ]] || wineserver=/usr/lib/wine/wineserver64

shopt -s nullglob
tests=("$build"/bin/*_test.exe)
if ((${#tests[@]} == 0)); then
  echo "wine-tests: no test programs in $build/bin" >&2
  exit 1
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/nw-wine.XXXXXX")
logs=$prefix.logs
mkdir -p "$logs"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers, no window for the desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Wine maps Windows file names to Unix ones through the locale's character set; without a
# UTF-8 locale, names beyond ASCII cannot be made. C.UTF-8 is always there.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8* | *utf8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$prefix" "$logs"
}
trap cleanup EXIT

if ! "$wine" wineboot --init >"$logs/wineboot.log" 2>&1; then
  echo "wine-tests: Wine could not set up its prefix:" >&2
  cat "$logs/wineboot.log" >&2
  exit 1
fi
"$wineserver" -w

# Programs that change what the whole prefix shares (the user's locale in its registry)
# run alone, after the others: a program beside them would see the change.
alone=" SysUtils_test "
run_test() {
  (cd "$build/bin" && timeout 600 "$wine" "./$1.exe" --gtest_brief=1 \
    </dev/null >"$logs/$1.log" 2>&1)
}
# The other programs run at once under one wine server; each writes its own log.
pids=()
names=()
failed=()
for exe in "${tests[@]}"; do
  name=$(basename "$exe" .exe)
  [[ $alone == *" $name "* ]] && continue
  run_test "$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed+=("${names[$i]}"); fi
done
for exe in "${tests[@]}"; do
  name=$(basename "$exe" .exe)
  [[ $alone == *" $name "* ]] || continue
  run_test "$name" || failed+=("$name")
done

for exe in "${tests[@]}"; do
  name=$(basename "$exe" .exe)
  echo "-- $name: $(grep -E '^\[  (PASSED|FAILED)  \]' "$logs/$name.log" | tr '\n' ' ')"
done
if ((${#failed[@]})); then
  for name in "${failed[@]}"; do
    echo "== $name failed under Wine:"
    cat "$logs/$name.log"
  done
  exit 1
fi
if [[ ! -e $build/bin/nwsettings.exe ]]; then
  echo "wine-tests: all ${#tests[@]} test programs passed under Wine"
  exit 0
fi

echo "-- command line: nwsettings.exe against this system's $linux"
scripts/wine-cli-checks.sh "$wine" "$build" "$linux" | tee "$logs/cli.log"
cli_checks=$(tail -n 1 "$logs/cli.log")
cli_checks=${cli_checks%% *}

# The installed build and a consumer of its CMake package, built with the same toolchain.
echo "-- install and consumer"
install=$prefix.install
rm -rf "$install"
cmake --install "$build" --prefix "$install/prefix" >/dev/null
cmake -S tests/consumer -B "$install/consumer" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DNwSettings_DIR="$install/prefix/lib/cmake/NwSettings" >/dev/null
# The consumer that generates headers needs nwsettings on the building system: only
# the plain consumer is built here.
cmake --build "$install/consumer" --target consumer >/dev/null
cp "$install/prefix/bin/"*.dll "$install/consumer/"
consumer=$(cd "$install/consumer" && "$wine" ./consumer.exe </dev/null | tr -d '\r')
# The installed program starts with what the install put beside it.
sample="Z:$PWD/examples/Demo.ini"
installed=$(cd "$install/prefix/bin" && "$wine" ./nwsettings.exe generate --ini "$sample" </dev/null | head -n 1 | tr -d '\r')
rm -rf "$install"
if [[ $consumer != "consumer ok" || $installed != "unit Unit1;" ]]; then
  echo "wine-tests: the installed build under Wine: consumer printed '$consumer'," \
       "nwsettings.exe printed '$installed'"
  exit 1
fi
echo "consumer ok; installed nwsettings.exe ok"
echo "wine-tests: all ${#tests[@]} test programs, $cli_checks command-line checks and the" \
     "installed consumer passed under Wine"
