#!/usr/bin/env bash
# Checks that the C++ lines changed since a base commit follow .clang-format; lines a
# change did not touch are left as they are. Prints the formatting it would apply and
# fails when there is any.
#   TACHYFRAME_FORMAT_BASE   the base commit (default HEAD~1)
# Passes when there is nothing to check: no C++ change, or no base commit (the first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
base="${TACHYFRAME_FORMAT_BASE:-HEAD~1}"

if ! git rev-parse --verify --quiet "$base^{commit}" > /dev/null; then
  echo "format-check: no commit $base to compare with; nothing to check"
  exit 0
fi

# Both the commits since base and what is not committed yet. The changed lines come
# from git's diff with renames followed, so a file that moved is checked on the lines
# the move changed, not on all of its lines.
status=0
output="$(git diff -M -U0 --no-color "$base" -- '*.cpp' '*.h' '*.hpp' '*.cc' \
  | clang-format-diff-14 -p1 -binary clang-format-14 -style file 2>&1)" || status=$?

case "$output" in
  "")
    echo "format-check: the lines changed since $base are formatted"
    exit 0
    ;;
esac
echo "$output"
if [ "$status" -eq 0 ]; then
  status=1
fi
echo "format-check: the lines above, changed since $base, do not follow .clang-format" \
  "(git clang-format-14 $base formats them)" >&2
exit "$status"
