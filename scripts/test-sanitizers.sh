#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer (g++) in
# build-sanitize/ (or $SANITIZE_BUILD_DIR) and runs every test there as scripts/test.sh does;
# arguments go to ctest (e.g. -R tst_velmo). Not part of CI: it builds a second tree of every
# target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
# A leak, a bad access or undefined behaviour fails the test that caused it, also in a program the
# test started: a report ends the process with code 23 (a code none of the programs uses), or
# aborts it, whatever options the user gave, and the tests look at how their children end.
asan_options=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
ubsan_options=${UBSAN_OPTIONS:-print_stacktrace=1}
export ASAN_OPTIONS="$asan_options:exitcode=23"
export UBSAN_OPTIONS="$ubsan_options:halt_on_error=1:exitcode=23"
BUILD_DIR=$build "$root/scripts/test.sh" "$@"
