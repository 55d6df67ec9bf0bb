#!/usr/bin/env bash
# Builds a fuzz target with clang (AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer) and runs it for a while over a copy of its corpus.
#
#   tools/fuzz.sh <target> <seconds> [libFuzzer options...]
#   tools/fuzz.sh --list
#
# <target> is the executable's name (fuzz_json, fuzz_url, fuzz_feed_date,
# fuzz_xml, fuzz_comics_merge, fuzz_http_request, fuzz_html_richtext, fuzz_pex,
# fuzz_link_rule, fuzz_html_layout, fuzz_http_response); the
# "fuzz_" may be left out. The build goes to build/fuzz, or to $ZORVANE_FUZZ_BUILD. What the run
# finds is left in <build>/fuzz-runs/<target>/: "corpus" (the seeds and every
# new input that reached new code) and "artifacts" (crashes, timeouts, leaks).
# Crashes do not stop the run; every one found is listed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZORVANE_FUZZ_BUILD:-$top/build/fuzz}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

targets="fuzz_json fuzz_url fuzz_feed_date fuzz_xml fuzz_comics_merge fuzz_http_request fuzz_html_richtext fuzz_pex fuzz_link_rule fuzz_html_layout fuzz_http_response"

# The corpus folder under fuzz/corpus of each target.
corpus_of() {
  case "$1" in
    fuzz_comics_merge) echo comics ;;
    fuzz_html_richtext) echo html ;;
    *) echo "${1#fuzz_}" ;;
  esac
}

usage() {
  echo "usage: $0 <target> <seconds> [libFuzzer options...]" >&2
  echo "targets: $targets" >&2
  exit 2
}

[ "${1:-}" = "--list" ] && { echo "$targets"; exit 0; }
[ $# -ge 2 ] || usage
target=$1
seconds=$2
shift 2
case "$target" in fuzz_*) ;; *) target="fuzz_$target" ;; esac
case " $targets " in *" $target "*) ;; *) echo "unknown target: $target" >&2; usage ;; esac
case "$seconds" in ''|*[!0-9]*) echo "seconds must be a whole number" >&2; usage ;; esac

"$top/tools/setup.sh"

# The libraries carry coverage (fuzzer-no-link) so that libFuzzer is steered
# by the code under test, not only by the target's own few lines; -O1 keeps
# runs fast while Debug keeps the code's own assertions.
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZORVANE_FUZZ=ON -DZORVANE_SANITIZE=ON -DZORVANE_TESTS=OFF -DZORVANE_WERROR=OFF \
  "-DCMAKE_C_FLAGS=-O1 -fsanitize=fuzzer-no-link" "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=fuzzer-no-link" >/dev/null
# Only the target: the rest of the tree need not build with clang.
cmake --build "$build" -j "${ZORVANE_FUZZ_JOBS:-4}" --target "$target"

exe=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "no executable $target in $build" >&2; exit 1; }

run="$build/fuzz-runs/$target"
mkdir -p "$run/corpus" "$run/artifacts"
seeds="$top/fuzz/corpus/$(corpus_of "$target")"
if [ -d "$seeds" ]; then
  cp -r "$seeds/." "$run/corpus/"
else
  echo "no seed corpus in $seeds: starting from nothing" >&2
fi

options=(-max_total_time="$seconds" -artifact_prefix="$run/artifacts/" -print_final_stats=1)
dict=$(find "$top/fuzz" -name "$target.dict" | head -n 1)
[ -n "$dict" ] && options+=(-dict="$dict")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# Leaks stay reported, except those of the libraries fuzz/lsan.supp names.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One worker in a child process: a crash is written to the artifacts and
# fuzzing goes on, so one run reports every fault it reaches.
status=0
"$exe" "${options[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 "$@" "$run/corpus" || status=$?

found=$(find "$run/artifacts" -type f | sort)
if [ -n "$found" ]; then
  echo "Found (reproduce with: $exe <file>):"
  echo "$found"
  exit 1
fi
exit $status
