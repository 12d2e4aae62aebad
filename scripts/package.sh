#!/usr/bin/env bash
# Builds the Debian package build/package/mirovela_<version>_<architecture>.deb from a release
# build. Build settings are passed as for any release build (see the README), for example
#   scripts/package.sh -DMIROVELA_VERSION=1.4.0 -DMIROVELA_UPDATE_PUBLIC_KEY="$(base64 -w0 mirovela.pub)"
# With --prepared the set-up and the web build are taken as done (scripts/test.sh has done them).
set -euo pipefail
cd "$(dirname "$0")/.."

prepared=0
settings=()
for argument in "$@"; do
  case "$argument" in
    --prepared) prepared=1 ;;
    *) settings+=("$argument") ;;
  esac
done

if [ "$prepared" = 0 ]; then
  scripts/setup.sh
  npm run build
fi
cmake --preset release "${settings[@]}"
cmake --build --preset release
rm -f build/package/mirovela_*.deb
cpack --config build/release/CPackConfig.cmake -B build/package
ls build/package/mirovela_*.deb
