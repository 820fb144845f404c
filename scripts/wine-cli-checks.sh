#!/usr/bin/env bash
# The command-line checks of the Windows leg: nwsettings.exe under Wine against Wine's
# registry, held against nwsettings of this system on its embedded store.
#   - each .reg fixture is imported with Wine's own "reg import" (and, for the Linux
#     program, into a registry store of its own); the units generated from its branches
#     (Object Pascal and C++) are the same text on both systems;
#   - "nwsettings reg export" of a branch is the same file as Wine's "reg export";
#   - after the branch is deleted, Wine's "reg import" of that file, and
#     "nwsettings reg import" of the fixture, give the same "reg query" as before.
# Runs inside the Wine prefix that the caller has set up (WINEPREFIX and the like).
# Usage: scripts/wine-cli-checks.sh WINE BUILD_DIR LINUX_NWSETTINGS
# Prints one line "N command-line checks passed" or the first difference, exit status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
wine=$1
build=$2
linux=$3
exe=$build/bin/nwsettings.exe

work=$(mktemp -d "${TMPDIR:-/tmp}/nw-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
export NWSETTINGS_REGISTRY=$work/linux-registry.db
checks=0

# The Windows name of a file of this system: Wine maps drive Z: to the root.
winpath() { local path; path=$(realpath -m "$1"); echo "Z:${path//\//\\}"; }

# Runs "nwsettings ARGS" on both systems and fails unless both write the same standard
# output, the same message and end with the same status. Wine's console adds CRs to the
# error stream, which is written in text mode there.
same_on_both() {
  local status=0 winstatus=0
  "$linux" "$@" >"$work/linux.out" 2>"$work/linux.err" || status=$?
  "$wine" "$exe" "$@" >"$work/wine.out" 2>"$work/wine.err" </dev/null || winstatus=$?
  tr -d '\r' <"$work/wine.err" >"$work/wine.err.lf"
  if [[ $status != "$winstatus" ]] || ! cmp -s "$work/linux.out" "$work/wine.out" ||
     ! cmp -s "$work/linux.err" "$work/wine.err.lf"; then
    echo "nwsettings $*: Windows and Linux differ (status $winstatus and $status)"
    diff "$work/linux.out" "$work/wine.out" | head -20 || true
    diff "$work/linux.err" "$work/wine.err.lf" | head -5 || true
    exit 1
  fi
  checks=$((checks + 1))
}

# Fails unless the two files are the same bytes.
same_file() {
  if ! cmp -s "$1" "$2"; then
    echo "$3"
    diff <(od -c "$1") <(od -c "$2") | head -20 || true
    exit 1
  fi
  checks=$((checks + 1))
}

query() { "$wine" reg query "$1" /s </dev/null | tr -d '\r'; }

# fixture | branch that the fixture writes | keys below it to generate units from (";"
# between keys). Wine lists the values of a key in name order, where Windows and the
# embedded store keep the order in which they were written: the fixtures write them in
# name order, so that the units are the same on both.
fixtures=(
  "tests/windows/Settings.reg|HKEY_CURRENT_USER\\Software\\Nw Cli|Editor Settings;Editor Settings\\Main Window;Editor Settings\\Ansicht Größe"
  "tests/windows/Settings4.reg|HKEY_CURRENT_USER\\Software\\Nw Cli4|It's Settings"
)
for entry in "${fixtures[@]}"; do
  IFS='|' read -r fixture branch keys <<<"$entry"
  "$wine" reg import "$(winpath "$fixture")" </dev/null >/dev/null 2>&1
  "$linux" reg import "$fixture"
  IFS=';' read -r -a names <<<"$keys"
  for name in "${names[@]}"; do
    key="$branch\\$name"
    for lang in pascal cpp; do
      same_on_both generate --registry "$key" --lang "$lang"
    done
    same_on_both structure --registry "$key"
  done
  same_on_both reg list "$branch"
  same_on_both reg export "$branch"
  # The abbreviated root key names the same branch.
  same_on_both reg list "HKCU${branch#HKEY_CURRENT_USER}"

  # The registry editor's export and ours are one file.
  "$wine" "$exe" reg export "$branch" "$(winpath "$work/ours.reg")" </dev/null
  "$wine" reg export "$branch" "$(winpath "$work/wine.reg")" /y </dev/null >/dev/null 2>&1
  same_file "$work/wine.reg" "$work/ours.reg" "reg export $branch: not the text of Wine's reg export"

  # Our export and our import both give the branch back as it was.
  query "$branch" >"$work/before"
  "$wine" reg delete "$branch" /f </dev/null >/dev/null 2>&1
  "$wine" reg import "$(winpath "$work/ours.reg")" </dev/null >/dev/null 2>&1
  query "$branch" >"$work/reimported"
  same_file "$work/before" "$work/reimported" "$branch: Wine's import of our export differs"
  "$wine" reg delete "$branch" /f </dev/null >/dev/null 2>&1
  "$wine" "$exe" reg import "$(winpath "$fixture")" </dev/null
  query "$branch" >"$work/ours-imported"
  same_file "$work/before" "$work/ours-imported" "$branch: our import of $fixture differs"
done
# File sources by the same relative name give the same units; -o writes the same bytes.
same_on_both generate --ini examples/Demo.ini --unit DemoSettings.pas
same_on_both generate --xml examples/Demo.xml --lang cpp --unit DemoSettings.h
same_on_both structure --xml-text '<Config Width="640"><Window Left="10"/></Config>'
# One file name in two folders, as -o also names the unit.
mkdir -p "$work/linux" "$work/wine"
"$linux" generate --ini examples/Demo.ini -o "$work/linux/Demo.pas"
"$wine" "$exe" generate --ini examples/Demo.ini -o "$(winpath "$work/wine/Demo.pas")" </dev/null
same_file "$work/linux/Demo.pas" "$work/wine/Demo.pas" "generate -o: the files differ"
echo "$checks command-line checks passed"
