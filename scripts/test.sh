#!/usr/bin/env bash
# Sets everything up and runs every test: web unit tests, lint, the shell's unit, integration,
# fuzz and end-to-end tests (under a private Xvfb display), the Debian package's checks, and the
# browser tests.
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

# The Debian package from a release build: unpacked, checked and started; also installed with
# apt-get where MIROVELA_PACKAGE_INSTALL_CHECK=1 (only where the run may change the machine).
scripts/package.sh --prepared
MIROVELA_DEB="$(ls build/package/mirovela_*.deb)" MIROVELA_RELEASE_BUILD=build/release \
  node --test --test-concurrency=1 shell/tests/install/package.test.mjs

if [ -f package.json ]; then
  npm run e2e
fi
echo "All tests passed."
