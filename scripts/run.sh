#!/usr/bin/env bash
# The main job on the bundled sample: builds the project, then has nwsettings read the
# sample INI file examples/Demo.ini and print the settings unit it generates for it.
# Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build >/dev/null
build/bin/nwsettings generate --ini examples/Demo.ini --unit DemoSettings.pas
