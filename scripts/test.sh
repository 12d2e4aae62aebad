#!/usr/bin/env bash
# Sets everything up and runs every test: web unit tests, lint, the shell's unit, integration,
# fuzz and end-to-end tests (under a private Xvfb display), the Debian package's checks, and the
# browser tests. At the end, passed or not, it prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=()
started=$SECONDS
report() {
  local status=$?
  echo
  echo "Stage times:"
  local line
  for line in "${stages[@]}"; do echo "  $line"; done
  printf '  %-22s %4dm %02ds\n' "total" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60))
  return $status
}
trap report EXIT

# stage NAME COMMAND...: runs the command and notes how long it took (or that it failed).
stage() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "==> $name"
  "$@" || status=$?
  local took=$((SECONDS - start))
  stages+=("$(printf '%-22s %4dm %02ds%s' "$name" $((took / 60)) $((took % 60)) "$( ((status == 0)) || echo "  FAILED")")")
  return $status
}

stage "set-up" scripts/setup.sh

if [ -f package.json ]; then
  stage "web build" npm run build
  stage "lint" npm run lint
  stage "web unit tests" npm test
fi

stage "format check" scripts/check-format.sh
stage "shell configure" cmake --preset debug
stage "shell build" cmake --build --preset debug
stage "shell tests" ctest --preset debug --output-on-failure

# The Debian package from a release build: unpacked, checked and started; also installed with
# apt-get where MIROVELA_PACKAGE_INSTALL_CHECK=1 (only where the run may change the machine).
stage "package build" scripts/package.sh --prepared
package_checks() {
  MIROVELA_DEB="$(ls build/package/mirovela_*.deb)" MIROVELA_RELEASE_BUILD=build/release \
    node --test --test-concurrency=1 shell/tests/install/package.test.mjs
}
stage "package checks" package_checks

if [ -f package.json ]; then
  stage "browser tests" npm run e2e
fi
echo "All tests passed."
