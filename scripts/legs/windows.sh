#!/usr/bin/env bash
# Windows leg of the test command: cross-builds the runtime and its tests for 64-bit
# Windows with mingw-w64 and runs them under Wine. Prints how long the leg took.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
# The toolchain is fixed when the build folder is first configured.
toolchain=()
[[ -f build-win/CMakeCache.txt ]] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
scripts/build.sh build-win "${toolchain[@]}" -DNW_BUILD_EXPERT=OFF -DNW_BUILD_BENCH=OFF
scripts/wine-tests.sh build-win
echo "windows leg: $((SECONDS - start)) s"
