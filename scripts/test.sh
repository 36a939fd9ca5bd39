#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#   scripts/test.sh [ctest options]              the release build (build/release)
#   scripts/test.sh --sanitize [ctest options]   the sanitizer build (build/sanitize): AddressSanitizer,
#                                                LeakSanitizer and UndefinedBehaviorSanitizer, halting
#                                                on the first report
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize -j "$(nproc)"
  # The sanitizers write their reports to files named by this prefix (see CMakePresets.json), so
  # that programs the tests start, whose standard error is redirected or captured, report too.
  reports=build/sanitize/sanitizer-report
  rm -f "$reports".*
  status=0
  ctest --preset sanitize -j "$(nproc)" "$@" || status=$?
  if compgen -G "$reports.*" >/dev/null; then
    for report in "$reports".*; do
      echo "=== $report"
      cat "$report"
    done
    echo "$(ls "$reports".* | wc -l) sanitizer report(s), listed above" >&2
    status=1
  fi
  exit "$status"
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
ctest --preset release -j "$(nproc)" "$@"
