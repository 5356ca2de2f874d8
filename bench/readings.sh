#!/usr/bin/env bash
# The in-process timings of syk2asc's two readings on every SYLK shape of
# the benchmarks, 16 MiB each (the tables at their own size).
#
# Usage: bench/readings.sh BUILD_DIR
# BUILD_DIR holds a Release build with bench/ (-DASC_BENCH=ON).
set -euo pipefail
build=$(cd "${1:?usage: bench/readings.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "$build/bench-readings.XXXXXX")
trap 'rm -rf "$work"' EXIT
files=()
for shape in $("$build/bench/make_inputs" --shapes | awk '$2 == "syk" { print $1 }'); do
  "$build/bench/make_inputs" "$shape" $((16 << 20)) "$work/$shape.syk"
  files+=("$work/$shape.syk")
done
"$build/bench/sylk_readings" "${files[@]}"
