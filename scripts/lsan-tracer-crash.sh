#!/usr/bin/env bash
# LeakSanitizer's tracer in GCC 12's runtime now and then crashes ("Tracer
# caught signal 11" while it walks the threads' dynamic TLS) at the exit of a
# process whose tests all passed. Such a run says nothing about the program.
# This tells whether a failed run failed only that way, so that the caller may
# run it once more; any other failure stands.
#   lsan-tracer-crash.sh log FILE       one test executable's output
#   lsan-tracer-crash.sh ctest BUILD    the last ctest run in BUILD
# Exit status 0: every failure was that crash; 1: not so.
set -uo pipefail
crash='LeakSanitizer has encountered a fatal error'
case ${1:-} in
  log)
    grep -q "$crash" "$2" && ! grep -q '^\[  FAILED  \]' "$2"
    ;;
  ctest)
    log="$2/Testing/Temporary/LastTest.log"
    failed="$2/Testing/Temporary/LastTestsFailed.log"
    [ -f "$log" ] && [ -f "$failed" ] || exit 1
    grep -q '^\[  FAILED  \]' "$log" && exit 1
    crashes=$(grep -c "$crash" "$log")
    failures=$(grep -c . "$failed")
    [ "$failures" -gt 0 ] && [ "$crashes" -ge "$failures" ]
    ;;
  *)
    echo "usage: lsan-tracer-crash.sh log FILE | ctest BUILD" >&2
    exit 2
    ;;
esac
