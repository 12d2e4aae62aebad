#!/usr/bin/env bash
# Fails when a C++ file of the shell differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files 'shell/*.cpp' 'shell/*.h' | xargs clang-format --dry-run --Werror
