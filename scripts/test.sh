#!/usr/bin/env bash
# Sets everything up and runs every test: web unit tests, lint, the shell's unit, integration,
# fuzz and end-to-end tests (under a private Xvfb display), and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

if [ -f package.json ]; then
  npm run build
  npm run lint
  npm test
fi

scripts/check-format.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug --output-on-failure

if [ -f package.json ]; then
  npm run e2e
fi
echo "All tests passed."
