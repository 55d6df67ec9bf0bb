#!/usr/bin/env bash
# Sets up what is missing, builds the application, starts the demo content
# server on loopback and then the application; the server stops with it.
#
#   tools/start.sh [--port N] [--build DIR] [application options...]
#
# --port N serves the demo content on 127.0.0.1:N (default 8642, the host the
# settings file names) and points the application at it. --build DIR starts
# what is already built in DIR, without setting up or building. Other options
# go to the application (zorvane --help lists them).
#
# It stops with a message and a non-zero status when the content server is
# not there or cannot listen on the port (another program, or another
# tools/start.sh, has it): the application would otherwise show no content,
# or another server's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

port=8642
build=""
app_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --port)
      [ $# -ge 2 ] || { echo "start.sh: --port needs a number" >&2; exit 2; }
      port=$2
      shift 2
      ;;
    --port=*)
      port=${1#--port=}
      shift
      ;;
    --build)
      [ $# -ge 2 ] || { echo "start.sh: --build needs a folder" >&2; exit 2; }
      build=$2
      shift 2
      ;;
    --build=*)
      build=${1#--build=}
      shift
      ;;
    *)
      app_args+=("$1")
      shift
      ;;
  esac
done
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "start.sh: --port takes a number from 1 to 65535, not '$port'" >&2
  exit 2
fi

if [ -z "$build" ]; then
  "$top/tools/setup.sh"
  build="$top/build/release"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVANE_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)"
elif [ ! -d "$build" ]; then
  echo "start.sh: no build folder at $build" >&2
  exit 2
fi

server="$build/tools/contentserver/zorvane-content-server"
server_pid=""
work=$(mktemp -d)
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Is something answering on the port?
listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
# Whether the process still runs (one that ended is a zombie until waited for).
running() {
  [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"
}
port_taken() {
  echo "start.sh: 127.0.0.1:$port is taken by another program (another tools/start.sh?)." >&2
  echo "Stop it, or choose another port: tools/start.sh --port $((port + 1))" >&2
  exit 1
}

if [ ! -x "$server" ]; then
  echo "start.sh: the demo content server is missing ($server); without it the application has no content." >&2
  echo "Build it (cmake --build $build --target zorvane-content-server), or run tools/start.sh without --build." >&2
  exit 1
fi
listening "$port" && port_taken

# The server says on its standard output when it listens, and ends when it
# cannot: only that line tells it is ours that answers on the port.
"$server" --port "$port" --data "$build/demodata" >"$work/server.out" &
server_pid=$!
waited=0
until grep -q '^Serving ' "$work/server.out" 2>/dev/null; do
  if ! running "$server_pid" || [ "$waited" -ge 600 ]; then
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
    listening "$port" && port_taken
    echo "start.sh: the demo content server could not start on 127.0.0.1:$port." >&2
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done
cat "$work/server.out"

app="$build/app/zorvane"
if [ ! -x "$app" ]; then
  echo "The application itself is not built yet; the demo content server runs on http://127.0.0.1:$port/ (Ctrl-C stops it)."
  [ -n "$server_pid" ] && wait "$server_pid"
  exit 0
fi

# Another port: the application reads the server's address from its settings
# file, so it gets a copy of its resources naming that port.
if [ "$port" != 8642 ]; then
  cp -r "$build/app/resources" "$work/resources"
  sed -i "s/127\.0\.0\.1:8642/127.0.0.1:$port/g" "$work/resources/Info.json"
  export ZORVANE_RESOURCES_DIR="$work/resources"
fi

# Without a display (a terminal session, CI) run under a virtual X server.
status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a "$app" "${app_args[@]}" || status=$?
else
  "$app" "${app_args[@]}" || status=$?
fi
exit $status
