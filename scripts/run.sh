#!/usr/bin/env bash
# The main job on the bundled sample: builds the project, then has nwsettings read the
# sample INI file examples/Demo.ini and print the settings unit it generates for it.
# Each step first says what it does on standard error, so the unit alone is on standard
# output; the programs are left in build/bin (nwsettings) and the libraries in build/lib.
# Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
step() { echo "run.sh: $*" >&2; }
step "1/3 Debian packages: installing those that are missing (scripts/deps.sh)"
scripts/deps.sh >&2
step "2/3 configure: build/ (CMake, Ninja, RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
step "3/3 build: the libraries, nwsettings and the tests, $(nproc) jobs (a few minutes the first time)"
cmake --build build -j"$(nproc)" >/dev/null
step "done: the programs are in build/bin, the libraries in build/lib; the unit follows"
build/bin/nwsettings generate --ini examples/Demo.ini --unit DemoSettings.pas
