#!/usr/bin/env bash
# Sets up what is missing, builds the application, starts the demo content
# server on loopback and then the application; the server stops with it.
#
#   tools/start.sh [--port N] [application options...]
#
# --port N serves the demo content on 127.0.0.1:N (default 8642, the host the
# settings file names) and points the application at it. Other options go to
# the application (zorvane --help lists them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

port=8642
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

"$top/tools/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

server="$build/tools/contentserver/zorvane-content-server"
server_pid=""
work=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$work" ] && rm -rf "$work"
}
trap cleanup EXIT

# Is something answering on the port?
listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

if [ -x "$server" ]; then
  "$server" --port "$port" --data "$build/demodata" &
  server_pid=$!
  # Wait until it listens, or stop here when it cannot: the application
  # would otherwise wait for its feeds for ever.
  for _ in $(seq 1 100); do
    if ! kill -0 "$server_pid" 2>/dev/null; then
      server_pid=""
      echo "start.sh: the demo content server could not listen on 127.0.0.1:$port." >&2
      if listening "$port"; then
        echo "Something else uses that port (another tools/start.sh?). Stop it, or choose another port: tools/start.sh --port $((port + 1))" >&2
      fi
      exit 1
    fi
    listening "$port" && break
    sleep 0.1
  done
fi

app="$build/app/zorvane"
if [ ! -x "$app" ]; then
  echo "The application itself is not built yet; the demo content server runs on http://127.0.0.1:$port/ (Ctrl-C stops it)."
  [ -n "$server_pid" ] && wait "$server_pid"
  exit 0
fi

# Another port: the application reads the server's address from its settings
# file, so it gets a copy of its resources naming that port.
if [ "$port" != 8642 ]; then
  work=$(mktemp -d)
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
