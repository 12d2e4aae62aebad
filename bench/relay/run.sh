#!/usr/bin/env bash
# Relay benchmark: throughput of a 1 GiB transfer and latency of 10 000 small HTTP requests (kept
# alive and on fresh connections) at 1 and 64 connections, for a direct connection, the shell's
# relay, and `socat TCP-LISTEN:…,fork PROXY:…` doing the same job through the same CONNECT proxy
# (the stand-in daemon's). Builds its own optimised binaries; prints the figures and the ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMIROVELA_SANITIZE=OFF -DMIROVELA_FUZZERS=OFF -DMIROVELA_TESTS=ON >/dev/null
cmake --build "$build" --target relay_bench fake_tailscaled >/dev/null

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

port() { python3 -c 'import random, socket
while True:
    p = random.randint(20000, 32000); s = socket.socket()
    try: s.bind(("127.0.0.1", p)); print(p); break
    except OSError: pass
    finally: s.close()'; }
backend=$(port); proxy=$(port); relay=$(port); socat_port=$(port)

ln -s "$build/shell/tests/fakes/fake_tailscaled" "$work/tailscaled"
printf '{"peer:8000": {"to": "127.0.0.1:%s"}}' "$backend" > "$work/tailscaled-routes.json"
"$work/tailscaled" --tun=userspace-networking --no-logs-no-support "--socket=$work/socket" "--state=$work/state" \
  "--outbound-http-proxy-listen=127.0.0.1:$proxy" > "$work/daemon.log" 2>&1 &
pids+=($!)
"$build/shell/tests/net/relay_bench" serve-relay "$relay" "$proxy" peer 8000 > "$work/relay.log" 2>&1 &
pids+=($!)
socat "TCP-LISTEN:$socat_port,bind=127.0.0.1,reuseaddr,fork" "PROXY:127.0.0.1:peer:8000,proxyport=$proxy" &
pids+=($!)
sleep 1
"$build/shell/tests/net/relay_bench" measure "$backend" "$backend" "$relay" "$socat_port"
