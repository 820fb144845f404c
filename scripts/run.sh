#!/usr/bin/env bash
# The main job on the bundled sample: builds the project and runs the example program.
# Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build >/dev/null
build/bin/foundation_demo
