#!/usr/bin/env bash
# Lays out every C and C++ file git tracks under app, kit, tests, bench, fuzz
# and tools as .clang-format says (in place), or, with --check, changes
# nothing, names the files that are not laid out so and fails.
#
#   tools/format.sh            format the tree
#   tools/format.sh --check    list what is not formatted (exit 1 if any)
#
# Layouts differ between clang-format versions: it takes clang-format 14 (the
# one Debian 12 ships), or the program named by $CLANG_FORMAT.
set -euo pipefail

check=false
case "${1:-}" in
"") ;;
--check) check=true ;;
-h | --help)
    sed -n '2,10s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
*)
    echo "format.sh: unknown option '$1' (try --help)" >&2
    exit 2
    ;;
esac

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

tool=${CLANG_FORMAT:-}
if [ -z "$tool" ]; then
    for candidate in clang-format-14 clang-format; do
        if command -v "$candidate" >/dev/null; then
            tool=$candidate
            break
        fi
    done
fi
if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
    echo "format.sh: clang-format 14 is not installed (apt-get install clang-format-14)" >&2
    exit 2
fi
version=$("$tool" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ] && [ -z "${CLANG_FORMAT:-}" ]; then
    echo "format.sh: $tool is version ${version:-unknown}, the layout is that of version 14" >&2
    exit 2
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format.sh: $top is not a git checkout; it formats the files git tracks" >&2
    exit 2
fi

# The tracked files in a fixed order, so every run does the same work.
mapfile -d '' files < <(git ls-files -z -- app kit tests bench fuzz tools \
    | grep -z -E '\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl)$' | LC_ALL=C sort -z)
if [ "${#files[@]}" -eq 0 ]; then
    echo "format.sh: no C or C++ files found" >&2
    exit 2
fi

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 3 ] && jobs=3

if ! $check; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$jobs" "$tool" -i --style=file
    exit 0
fi

# One line per file that clang-format would change.
unformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$jobs" sh -c '
    tool=$1
    shift
    for f; do
        "$tool" --style=file "$f" | cmp -s - "$f" || echo "$f"
    done' sh "$tool" | LC_ALL=C sort)
if [ -n "$unformatted" ]; then
    count=$(printf '%s\n' "$unformatted" | wc -l)
    echo "These $count of ${#files[@]} files are not formatted as .clang-format says:"
    printf '%s\n' "$unformatted" | sed 's/^/  /'
    echo "Run tools/format.sh to format them (or clang-format -i <file>)."
    exit 1
fi
echo "All ${#files[@]} C and C++ files are formatted."
