#!/usr/bin/env bash
# Applies the house format (.clang-format) to every C++ file of the tree. With --check it changes
# nothing and fails, naming the files, when one does not match. Extra arguments limit it to
# those files or folders.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- "${@:-.}" \
                       | grep -E '\.(cpp|h)$' | sort -u)
[ ${#files[@]} -eq 0 ] && exit 0

if $check; then
  clang-format --style=file --dry-run -Werror "${files[@]}"
else
  clang-format --style=file -i "${files[@]}"
fi
