#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (only those
# that are missing). Usage: scripts/deps.sh
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  libpugixml-dev libtinyxml2-dev libsimpleini-dev libinih-dev libxml2-utils
  clang libclang-rt-14-dev clang-format clang-tidy
  g++-mingw-w64-x86-64 wine64 googletest
  fp-compiler
  doxygen dpkg-dev groff-base
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
