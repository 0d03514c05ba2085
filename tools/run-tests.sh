#!/usr/bin/env bash
# Builds and runs every test twice: in a Release build (build/) and in a sanitizer build
# with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/); then runs the validator's
# thread tests on every product plug-in in a ThreadSanitizer build of the plug-ins and the
# validator (build-tsan/); then runs every fuzz target for a fixed number of inputs in a clang
# build with libFuzzer (build-fuzz/). Installs missing Debian packages first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/tools/install-packages.sh"

# configure_build_test <folder> <cmake options...>
configure_build_test() {
  local folder=$1
  shift
  local generator=()
  [ -f "$folder/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$root" -B "$folder" "${generator[@]}" "$@"
  cmake --build "$folder" -j "$jobs"
  ctest --test-dir "$folder" --output-on-failure -j "$jobs"
}

echo "=== Release build and tests"
configure_build_test "$root/build" -DCMAKE_BUILD_TYPE=Release -DSUITE_SANITIZE=OFF

echo "=== Sanitizer build (ASan + UBSan) and tests"
export ASAN_OPTIONS=${ASAN_OPTIONS:-strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
configure_build_test "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DSUITE_BUILD_BENCH=OFF

echo "=== ThreadSanitizer build: every product plug-in's threads under the validator"
# Only the plug-ins, the validator, its lock watch's test and the channel pair's thread test are
# built here. Address space randomisation is turned off for the run where setarch can
# (ThreadSanitizer needs its fixed memory layout, which some kernels' randomisation breaks).
tsan_generator=()
[ -f "$root/build-tsan/CMakeCache.txt" ] || tsan_generator=(-G Ninja)
cmake -S "$root" -B "$root/build-tsan" "${tsan_generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_TSAN=ON \
  -DSUITE_BUILD_TESTS=ON -DSUITE_BUILD_BENCH=OFF
# Tools the build runs (the artwork generator, say) are instrumented too; what they report
# about the libraries they call is not what this build checks.
TSAN_OPTIONS=report_bugs=0 cmake --build "$root/build-tsan" -j "$jobs" --target plugins vstvalidate \
  vstvalidate_locks_test pedal_limits_test
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
"${no_aslr[@]}" "$root/build-tsan/tests/pedal_robustness/pedal_limits_test"
"${no_aslr[@]}" "$root/build-tsan/tests/vstvalidate_locks/vstvalidate_locks_test"
mapfile -t tsan_plugins < <(find "$root/build-tsan/plugins" -name '*.so' | sort)
for plugin in "${tsan_plugins[@]}"; do
  "${no_aslr[@]}" "$root/build-tsan/bin/vstvalidate" "$plugin" --strictness 5 --only threads
done

echo "=== Fuzzing build (clang, libFuzzer + ASan/UBSan), each target for a fixed number of inputs"
fuzz_generator=()
[ -f "$root/build-fuzz/CMakeCache.txt" ] || fuzz_generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" "${fuzz_generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_FUZZ=ON
cmake --build "$root/build-fuzz" -j "$jobs" --target fuzzers
ctest --test-dir "$root/build-fuzz" -L fuzz --output-on-failure -j "$jobs"
