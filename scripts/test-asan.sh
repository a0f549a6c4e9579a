#!/usr/bin/env bash
# Builds the unit and widget tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs them on the offscreen platform: a use after free, an
# overflow or undefined behaviour ends the run with its report. Leaks are not
# reported (Qt keeps some of its own until the end).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if ! log=$(cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVORIX_BUILD_TESTS=ON \
    -DHALVORIX_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS=$sanitize" "-DCMAKE_EXE_LINKER_FLAGS=$sanitize" 2>&1); then
  printf "%s\n" "$log" >&2
  exit 1
fi
suites=(app catalogue components imaging platform settings util)
cmake --build build-asan -j "$jobs" --target "${suites[@]/%/_tests}"
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen
failed=0
for suite in "${suites[@]}"; do
  # Handing pages back checks what the allocator's own bookkeeping changes under ASan.
  if ! "build-asan/tests/$suite/${suite}_tests" --gtest_brief=1 --gtest_filter='-DiscardPages.*'; then
    echo "${suite}_tests failed under the sanitizers" >&2
    failed=1
  fi
done
exit "$failed"
