#!/usr/bin/env bash
# Checks that every C and C++ file in the repository is as clang-format, with the project's
# .clang-format, would leave it. Rewrites nothing: it lists the files that differ and fails.
# To mend them: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
# One clang-format for every file first, which is quick; only when that finds something, one
# per file, to name each file that differs.
if git ls-files -z -- '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror >/dev/null 2>&1; then
  echo "format: every C and C++ file matches .clang-format"
  exit 0
fi
differ=()
while IFS= read -r -d '' file; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || differ+=("$file")
done < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
if [ ${#differ[@]} -gt 0 ]; then
  echo "format: ${#differ[@]} files differ from .clang-format (clang-format -i to mend):"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "format: every C and C++ file matches .clang-format"
