#!/usr/bin/env bash
# Builds the command line where Qt is hidden and checks that it writes the same units as
# the normal build: the expert's core and generate, structure and reg need no Qt.
# Needs the normal build in build/ (scripts/test.sh makes it first).
set -euo pipefail
cd "$(dirname "$0")/../.."
normal=build/bin/nwsettings
[[ -x $normal ]] || { echo "the normal build's $normal is missing"; exit 1; }
cmake -S . -B build-noqt -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DNW_BUILD_TESTS=OFF -DNW_BUILD_BENCH=OFF >/dev/null
cmake --build build-noqt -j"$(nproc)" --target nwsettings
qtless=build-noqt/bin/nwsettings
if ldd "$qtless" | grep -q "libQt"; then
  echo "$qtless links Qt"
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
checks=0
# Each build gets a registry store of its own, with the sample branch imported.
NWSETTINGS_REGISTRY=$out/normal.db "$normal" reg import examples/Demo.reg
NWSETTINGS_REGISTRY=$out/qtless.db "$qtless" reg import examples/Demo.reg
for command in "generate --ini examples/Demo.ini" \
               "generate --ini examples/Demo.ini --lang cpp --unit Demo.h" \
               "generate --xml examples/Demo.xml" \
               "generate --registry HKEY_CURRENT_USER\\Software\\Keldans\\Demo --type Zoom=Double" \
               "structure --ini examples/Demo.ini" \
               "reg export HKEY_CURRENT_USER\\Software\\Keldans"; do
  # shellcheck disable=SC2086
  NWSETTINGS_REGISTRY=$out/normal.db "$normal" $command >"$out/normal"
  # shellcheck disable=SC2086
  NWSETTINGS_REGISTRY=$out/qtless.db "$qtless" $command >"$out/qtless"
  if ! cmp -s "$out/normal" "$out/qtless"; then
    echo "nwsettings $command: the build without Qt writes other text"
    diff "$out/normal" "$out/qtless" | head -20
    exit 1
  fi
  checks=$((checks + 1))
done
echo "$checks commands of the build without Qt wrote the same text as the normal build"
