#!/usr/bin/env bash
# Builds and tests every variant: the 64-bit and 32-bit release builds and
# both under AddressSanitizer and UBSan. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

presets=(${FLATTEN_PRESETS:-x64 x86 asan asan-x86})
failed=()
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  log="build/$preset-build.log"
  mkdir -p build
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$(nproc)"; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "=== $preset: BUILD FAILED"
    failed+=("$preset")
    continue
  fi
  grep -E "warning:" "$log" || true
  echo "=== $preset: test"
  if ! ctest --preset "$preset"; then failed+=("$preset"); fi
done

# A bounded fuzzing run per sanitizer variant, from the committed seeds and
# findings. New inputs go to a scratch folder; a crashing input is written to
# build/<preset>-fuzz-crash-* for minimising into fuzz/findings.
# The seeds are named one by one (-seed_inputs): a 32-bit program under
# user-mode emulation cannot list a folder whose inode numbers exceed 32 bits.
# Under emulation LeakSanitizer cannot work, and the emulator must keep the
# 32-bit guest below 3 GiB (QEMU_RESERVED_VA), where AddressSanitizer expects
# all user memory; the variable is ignored by a native run.
fuzz_seconds=${FLATTEN_FUZZ_SECONDS:-120}
seeds=$(find fuzz/corpus fuzz/findings -type f ! -name README | sort | paste -sd, -)
for preset in ${FLATTEN_FUZZ_PRESETS:-asan asan-x86}; do
  [[ " ${presets[*]} " == *" $preset "* ]] || continue
  [[ " ${failed[*]-} " == *" $preset "* ]] && continue
  fuzzer="build/$preset/flatten_fuzz"
  if [[ ! -x $fuzzer ]]; then
    echo "=== $preset: no fuzz target"
    failed+=("$preset-fuzz")
    continue
  fi
  seconds=$fuzz_seconds
  leaks=1
  if [[ $preset == asan-x86 ]]; then
    seconds=$((fuzz_seconds / 2))
    leaks=0
  fi
  scratch=$(mktemp -d)
  log="build/$preset-fuzz.log"
  echo "=== $preset: fuzz for ${seconds}s"
  if QEMU_RESERVED_VA=0xc0000000 ASAN_OPTIONS="detect_leaks=$leaks" "$fuzzer" \
      -max_total_time="$seconds" -detect_leaks="$leaks" -print_final_stats=1 \
      -seed_inputs="$seeds" -artifact_prefix="build/$preset-fuzz-" "$scratch" \
      >"$log" 2>&1; then
    grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "$log" || true
  else
    tail -n 40 "$log"
    echo "=== $preset: FUZZING FOUND A FAULT"
    failed+=("$preset-fuzz")
  fi
  rm -rf "$scratch"
done

if ((${#failed[@]})); then
  echo "FAILED variants: ${failed[*]}"
  exit 1
fi
echo "All variants passed: ${presets[*]}"
