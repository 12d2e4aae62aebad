#!/usr/bin/env bash
# Runs every fuzzer of the shell for a set time in all (default 600 seconds), one after another,
# each for an equal share. Builds the debug preset's fuzzers first. New inputs are kept in the
# build tree's corpus (build/debug/fuzz_corpus/<name>) so each run goes on from the last; inputs
# that crash or hang are written to build/debug/fuzz_findings/<name>/. Fails when any fuzzer finds
# something.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-600}
build=build/debug
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset debug >/dev/null
fi
targets=$(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[a-z_]*\): .*/\1/p' | sort -u)
[ -n "$targets" ] || { echo "no fuzzers in $build (configure with -DMIROVELA_FUZZERS=ON and clang)" >&2; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build" --target $targets
count=$(echo "$targets" | wc -w)
share=$(( total / count ))
[ "$share" -ge 1 ] || share=1
failed=()
for target in $targets; do
  name=${target#fuzz_}
  program=$(find "$build/shell/tests" -type f -name "$target" -perm -u+x | head -1)
  seeds=$(find shell/tests -type d -path "*/fuzz_seeds/$name" | head -1)
  corpus="$build/fuzz_corpus/$name"
  findings="$build/fuzz_findings/$name"
  mkdir -p "$corpus" "$findings"
  echo "== $name: ${share} s"
  if ! "$program" -max_total_time="$share" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "$seeds" 2>"$findings/log.txt"; then
    failed+=("$name")
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$findings/log.txt" | sed "s/^/   /" || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "found something: ${failed[*]} (see $build/fuzz_findings/)" >&2
  exit 1
fi
echo "nothing found in ${total} s"
