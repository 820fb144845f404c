#!/usr/bin/env bash
# Format leg of the test command: checks that every tracked C++ file is formatted as
# .clang-format says (clang-format --dry-run --Werror); changes nothing. Prints how long the
# leg took. To format the tree: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files '*.cpp' '*.h')
status=0
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 16 "$format" --dry-run --Werror || status=$?
echo "format: ${#files[@]} files in $((SECONDS - start))s"
if ((status != 0)); then
  echo "format: files differ from .clang-format (see above)"
  exit 1
fi
