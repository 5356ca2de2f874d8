#!/usr/bin/env bash
# Builds into BUILD/tests (default build-web/tests) the tests of the code
# that the page compiles in a form of its own: the SYLK candidate search,
# whose WebAssembly vector form only a WebAssembly build runs. Each test is
# a program for node, built with GoogleTest from Debian's sources.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
gtest=/usr/src/googletest/googletest
[ -f "$gtest/src/gtest-all.cc" ] || {
  echo "GoogleTest's sources are not in $gtest (package googletest)" >&2
  exit 1
}
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs:/usr/lib/nodejs"
mkdir -p "$build/tests"
# Node runs the test at once, with no compilation waiting for a fetch.
em++ -std=c++17 -O2 -msimd128 -Wall -Wextra -Werror -I. \
  -I"$gtest" -I"$gtest/include" \
  tests/candidates_test.cc sylk/candidates.cc \
  "$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc" \
  -o "$build/tests/candidates_test.js" \
  -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 \
  -sWASM_ASYNC_COMPILATION=0
echo "tests built in $build/tests"
