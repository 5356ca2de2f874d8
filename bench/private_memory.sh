#!/usr/bin/env bash
# bench/private_memory.sh PROGRAM ARGUMENT...: runs the program and prints
# the peak of its private memory in KiB, Private_Dirty + Anonymous of
# /proc/PID/smaps_rollup sampled as often as the shell can while it runs,
# then its exit status: "PEAK_KIB status N".
set -u
"$@" &
pid=$!
peak=0
while [ -r "/proc/$pid/smaps_rollup" ]; do
  kib=$(awk '/^Private_Dirty:|^Anonymous:/ { sum += $2 } END { print sum + 0 }' \
    "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  [ "${kib:-0}" -gt "$peak" ] && peak=$kib
  # A process that has ended but is not yet waited for shows no memory.
  grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && break
done
status=0
wait "$pid" || status=$?
echo "$peak status $status"
