#!/usr/bin/env bash
# Keeps the machine's cores busy, to run the tests the way a loaded machine runs them.
#   scripts/load.sh start [WORKERS]   one busy loop per core (or WORKERS of them), in the background
#   scripts/load.sh stop              ends the loops this checkout started
#   scripts/load.sh status            says whether they run
# The loops share one process group, recorded in build/load.pid, so stop ends exactly them.
set -euo pipefail
cd "$(dirname "$0")/.."
pid_file=build/load.pid

running() { [ -f "$pid_file" ] && kill -0 -- "-$(cat "$pid_file")" 2>/dev/null; }

case "${1:-}" in
  start)
    if running; then
      echo "The load already runs (process group $(cat "$pid_file"))."
      exit 0
    fi
    workers=${2:-$(nproc)}
    mkdir -p build
    setsid bash -c 'for _ in $(seq "$1"); do (while :; do :; done) & done; wait' load "$workers" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$pid_file"
    echo "Load started: $workers busy loops (process group $!)."
    ;;
  stop)
    if running; then
      kill -- "-$(cat "$pid_file")"
      echo "Load stopped."
    else
      echo "No load runs."
    fi
    rm -f "$pid_file"
    ;;
  status)
    if running; then echo "The load runs (process group $(cat "$pid_file"))."; else echo "No load runs."; fi
    ;;
  *)
    echo "usage: $0 start [WORKERS] | stop | status" >&2
    exit 2
    ;;
esac
