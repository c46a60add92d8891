#!/usr/bin/env bash
# Sets up and builds Dravik, starts the simulated services (dravik-sandbox)
# and starts dravik pointed at them. Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

work="$(mktemp -d)"
services="$work/dravik-services.ini"
log="$work/sandbox.log"
sandbox=""
follow=""
# On the way out: stop the sandbox and the log follower, leave nothing behind.
cleanup() {
  kill $sandbox $follow 2>/dev/null || true
  wait $sandbox $follow 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
build/sandbox/dravik-sandbox --services "$services" >"$log" 2>&1 &
sandbox=$!
for _ in $(seq 50); do
  [ -s "$services" ] && break
  kill -0 "$sandbox" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
# Keep showing what the sandbox reports (the update check, usage posts).
tail -n +1 -f "$log" &
follow=$!

export DRAVIK_SERVICES="$services"
# Qt's runtime folder, when the session names none, goes with the rest.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb (nothing will be visible)."
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
  # xvfb-run keeps its authority file in a temporary folder of its own,
  # which it leaves behind when Ctrl+C ends it: make that folder ours.
  TMPDIR="$work" xvfb-run -a -s "-screen 0 1600x1000x24" build/app/dravik "$@"
else
  build/app/dravik "$@"
fi
