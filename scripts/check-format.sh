#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted as .clang-format says.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests tools bench fuzz -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror $files
echo "All $(echo "$files" | wc -w) sources are formatted."
