#!/usr/bin/env bash
# Fails when a C++ file of the shell differs from what clang-format makes of it, or a TypeScript,
# JavaScript or CSS file of the interface, the stand-in or the benchmarks from what Prettier makes
# of it (configured in .prettierrc.json).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files 'shell/*.cpp' 'shell/*.h' | xargs clang-format --dry-run --Werror
npx --no-install prettier --check --log-level warn .
