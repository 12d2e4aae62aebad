#!/usr/bin/env bash
# Fails when a C++ file of the shell differs from what clang-format makes of it, or a TypeScript,
# JavaScript or CSS file of the interface, the stand-in or the benchmarks from what Prettier makes
# of it (configured in .prettierrc.json). MIROVELA_SKIP_PRETTIER=1 checks the C++ side only.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files 'shell/*.cpp' 'shell/*.h' | xargs clang-format --dry-run --Werror
if [ "${MIROVELA_SKIP_PRETTIER:-}" != 1 ]; then
  npx --no-install prettier --check --log-level warn .
fi
