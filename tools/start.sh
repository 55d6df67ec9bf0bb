#!/usr/bin/env bash
# Sets up what is missing, builds the application and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/app/zorvane" ]; then
  exec "$build/app/zorvane" "$@"
fi
echo "The application itself is not written yet; the platform layer it stands on is built in $build."
