#!/usr/bin/env bash
# Windows leg of the test command: cross-builds the runtime, the expert's core and
# nwsettings.exe for 64-bit Windows with mingw-w64; runs the runtime's tests and the
# command-line checks under Wine (against Wine's registry, held against this system's
# nwsettings); installs the build and builds a consumer through find_package(NwSettings)
# with the same toolchain, run under Wine. Prints how long the leg took.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
# The toolchain is fixed when the build folder is first configured.
toolchain=()
[[ -f build-win/CMakeCache.txt ]] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
scripts/build.sh build-win "${toolchain[@]}" -DNW_BUILD_EXPERT=ON -DNW_BUILD_BENCH=OFF
# The command-line checks compare with this system's program (made by the normal build).
linux=build/bin/nwsettings
if [[ ! -x $linux ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target nwsettings
fi
scripts/wine-tests.sh build-win "$linux"
echo "windows leg: $((SECONDS - start)) s"
