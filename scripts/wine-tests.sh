#!/usr/bin/env bash
# Runs every cross-built runtime test program (DIR/bin/*_test.exe) under Wine, in a fresh
# Wine prefix in a temporary folder that is removed afterwards; no display is needed.
# Exits non-zero when a program fails or cannot be started.
# Usage: scripts/wine-tests.sh [BUILD_DIR]   (default build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}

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

# All programs run at once under one wine server; each writes its own log.
pids=()
for exe in "${tests[@]}"; do
  name=$(basename "$exe" .exe)
  ( cd "$build/bin" && timeout 600 "$wine" "./$name.exe" --gtest_brief=1 \
      </dev/null >"$logs/$name.log" 2>&1 ) &
  pids+=($!)
done
failed=()
for i in "${!tests[@]}"; do
  name=$(basename "${tests[$i]}" .exe)
  if ! wait "${pids[$i]}"; then failed+=("$name"); fi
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
echo "wine-tests: all ${#tests[@]} test programs passed under Wine"
