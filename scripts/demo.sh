#!/usr/bin/env bash
# Sets everything up and runs the application on the stand-in backend: the backend serves on
# http://127.0.0.1:8000 and the desktop shell opens on this display (without a display the
# interface is still reachable from a browser at that address).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
npm run build
cmake --preset release
cmake --build --preset release

npm run demo &
backend=$!
trap 'kill $backend 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -fsS http://127.0.0.1:8000/api/health >/dev/null 2>&1 && break
  sleep 0.2
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/release/shell/mirovela
else
  echo "No display: open http://127.0.0.1:8000 in a browser (Ctrl+C stops the backend)."
  wait $backend
fi
