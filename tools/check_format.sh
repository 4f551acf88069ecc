#!/bin/sh
# The layout check of the tracked C++ sources: clang-format (the settings in
# .clang-format) must leave every file as it is. Generated files (marked "do
# not edit") are their generator's business and are left out.
#
#   tools/check_format.sh           check; lists what it would change, exit 1
#   tools/check_format.sh --apply   lay the files out (one commit of its own)
set -eu
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if [ "${1:-}" = "--apply" ]; then
  mode="-i"
else
  mode="--dry-run --Werror"
fi
git ls-files -z -- 'src/*.cpp' 'src/*.hpp' 'src/*.h' 'tests/*.cpp' 'tests/*.hpp' 'tests/*.h' \
    'bench/*.cpp' 'bench/*.hpp' 'tools/*.cpp' 'tools/*.hpp' |
  xargs -0 grep -LZ -e 'do not edit' -- |
  xargs -0 -r "$format" --style=file $mode
