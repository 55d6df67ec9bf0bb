#!/usr/bin/env bash
# Sets up what is missing, builds the application, starts the demo content
# server on loopback and then the application; the server stops with it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

port=8642
server="$build/tools/contentserver/zorvane-content-server"
server_pid=""
if [ -x "$server" ]; then
  "$server" --port "$port" --data "$build/demodata" &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT
fi

app="$build/app/zorvane"
if [ ! -x "$app" ]; then
  echo "The application itself is not built yet; the demo content server runs on http://127.0.0.1:$port/ (Ctrl-C stops it)."
  [ -n "$server_pid" ] && wait "$server_pid"
  exit 0
fi
# Without a display (a terminal session, CI) run under a virtual X server.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a "$app" "$@"
else
  "$app" "$@"
fi
