#!/usr/bin/env bash
# tools/start.sh against a build folder of its own (the real content server
# and demo data, an application that only notes it was started): it stops
# with a message and a non-zero status when the port is taken or the server
# is missing, and starts the application against its own server otherwise.
#   StartStopsWhenItCannotServe.sh <source dir> <build dir with the server>
set -uo pipefail
source_dir=$1
built=$2
work=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A build folder: the server, its data and a stand-in application that asks
# the server named in its settings file for the comics feed.
fake="$work/build"
mkdir -p "$fake/tools/contentserver" "$fake/app"
ln -s "$built/tools/contentserver/zorvane-content-server" "$fake/tools/contentserver/"
ln -s "$built/demodata" "$fake/demodata"
cp -r "$source_dir/resources" "$fake/app/resources"
cat >"$fake/app/zorvane" <<'APP'
#!/usr/bin/env bash
host=$(grep -o '127\.0\.0\.1:[0-9]*' "$ZORVANE_RESOURCES_DIR/Info.json" | head -n1)
exec 3<>"/dev/tcp/${host%%:*}/${host##*:}" || exit 3
printf 'GET /mobile-xml-comics.php HTTP/1.0\r\nHost: %s\r\n\r\n' "$host" >&3
head -n1 <&3 >"$STARTED"
APP
chmod +x "$fake/app/zorvane"
export STARTED="$work/started" DISPLAY=:none

# A port a foreign program listens on.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(600)' >"$work/port" &
holder=$!
for _ in $(seq 1 300); do [ -s "$work/port" ] && break; sleep 0.1; done
taken=$(cat "$work/port")
[ -n "$taken" ] || fail "no port to take"

echo "--- the port is taken"
"$source_dir/tools/start.sh" --build "$fake" --port "$taken" 2>"$work/err"
status=$?
cat "$work/err"
[ "$status" -ne 0 ] || fail "start.sh exited 0 on a taken port"
grep -q "$taken is taken" "$work/err" || fail "start.sh did not say the port is taken"
[ ! -e "$STARTED" ] || fail "the application was started against a foreign server"

echo "--- the port is held without listening: only the server's own word tells"
kill "$holder"; wait "$holder" 2>/dev/null; holder=""
rm -f "$work/port"
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", '"$taken"'))
print(s.getsockname()[1], flush=True)
time.sleep(600)' >"$work/port" &
holder=$!
for _ in $(seq 1 300); do [ -s "$work/port" ] && break; sleep 0.1; done
"$source_dir/tools/start.sh" --build "$fake" --port "$taken" 2>"$work/err"
status=$?
cat "$work/err"
[ "$status" -ne 0 ] || fail "start.sh exited 0 though its server could not listen"
grep -q "could not start" "$work/err" || fail "start.sh did not say the server could not start"
[ ! -e "$STARTED" ] || fail "the application was started without its server"

echo "--- a free port"
kill "$holder"; wait "$holder" 2>/dev/null; holder=""
"$source_dir/tools/start.sh" --build "$fake" --port "$taken" || fail "start.sh failed on a free port ($?)"
grep -q ' 200 ' "$STARTED" || fail "the application did not reach its own server: $(cat "$STARTED" 2>/dev/null)"
rm -f "$STARTED"

echo "--- the server is missing"
rm "$fake/tools/contentserver/zorvane-content-server"
"$source_dir/tools/start.sh" --build "$fake" --port "$taken" 2>"$work/err"
status=$?
cat "$work/err"
[ "$status" -ne 0 ] || fail "start.sh exited 0 without a content server"
grep -q "content server is missing" "$work/err" || fail "start.sh did not say the server is missing"
[ ! -e "$STARTED" ] || fail "the application was started without a server"
echo "ok"
