#!/usr/bin/env bash
# Builds and tests every variant: the 64-bit and 32-bit release builds, both
# under AddressSanitizer and UBSan, the Windows x64 and x86 DLLs
# (cross-built; their tests check the DLLs on this machine) and the 64-bit
# ARM build (cross-built, run under qemu-aarch64). Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

presets=(${FLATTEN_PRESETS:-x64 x86 asan asan-x86 win64 win32 arm64})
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
  if ! ctest --preset "$preset" -j"$(nproc)"; then failed+=("$preset"); fi
done

# Every variant that passed gives the x64 build's result bits.
passed=()
for preset in "${presets[@]}"; do
  [[ " ${failed[*]-} " == *" $preset "* ]] || passed+=("$preset")
done
echo "=== bits: ${passed[*]-} against x64"
bits_status=0
scripts/check-bits.sh "${passed[@]}" || bits_status=$?
if ((bits_status == 77)); then
  echo "=== bits: not checked, there is no x64 build to compare with"
elif ((bits_status != 0)); then
  failed+=("bits")
fi

# Replays the input a stopped fuzzer saved; true when it runs clean.
replay_passes() {
  local fuzzer=$1 log=$2 unit
  unit=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
  [[ -n $unit && -f $unit ]] || return 1
  QEMU_RESERVED_VA=0xc0000000 ASAN_OPTIONS=detect_leaks=0 "$fuzzer" -detect_leaks=0 "$unit" \
    >"$log.replay" 2>&1
}

# A bounded fuzzing run per sanitizer variant and target, from the
# committed seeds and findings: the module's session (FLATTEN_FUZZ_SECONDS,
# default 120) and beside it the runner's OBJ reader (half of that). The
# 32-bit variant fuzzes each for half as long. New inputs go to a scratch
# folder; a crashing input is written to build/<preset>-<target>-crash-* for
# minimising into the target's findings.
# The seeds are named one by one (-seed_inputs): a 32-bit program under
# user-mode emulation cannot list a folder whose inode numbers exceed 32 bits.
# Under emulation LeakSanitizer cannot work, and the emulator must keep the
# 32-bit guest below 3 GiB (QEMU_RESERVED_VA), where AddressSanitizer expects
# all user memory; the variable is ignored by a native run.
fuzz_seconds=${FLATTEN_FUZZ_SECONDS:-120}
session_seeds=$(find fuzz/corpus fuzz/findings -type f ! -name README | sort | paste -sd, -)
reader_seeds=$({ find fuzz/obj-corpus fuzz/obj-findings -type f ! -name README
                 ls tests/data/real-obj/*.obj examples/*.obj; } | sort | paste -sd, -)

# Fuzzes one target of one preset; false when it found a fault.
fuzz_target() {
  local preset=$1 target=$2 seconds=$3 seeds=$4 leaks=$5
  local fuzzer="build/$preset/$target" scratch log
  if [[ ! -x $fuzzer ]]; then
    echo "=== $preset: no fuzz target $target"
    return 1
  fi
  scratch=$(mktemp -d)
  log="build/$preset-$target.log"
  echo "=== $preset: fuzz $target for ${seconds}s"
  local status=0
  if QEMU_RESERVED_VA=0xc0000000 ASAN_OPTIONS="detect_leaks=$leaks" "$fuzzer" \
      -max_total_time="$seconds" -detect_leaks="$leaks" -print_final_stats=1 \
      -seed_inputs="$seeds" -artifact_prefix="build/$preset-$target-" "$scratch" \
      >"$log" 2>&1; then
    grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "$log" || true
  elif [[ $preset == asan-x86 ]] && replay_passes "$fuzzer" "$log"; then
    # Under emulation libFuzzer's own mutator has been seen to die of a
    # signal the emulator raised (an empty input, inside the fuzzer's random
    # choice of the next unit). The saved input was replayed above and ran
    # clean, so this is the harness, not the code under test.
    tail -n 25 "$log"
    echo "=== $preset: the fuzzer stopped, but its saved input replays without fault"
  else
    tail -n 40 "$log"
    echo "=== $preset: FUZZING $target FOUND A FAULT"
    status=1
  fi
  rm -rf "$scratch"
  return $status
}

# The fuzzing runs share the machine's cores, longest first, each starting
# as soon as a core is free: each target still gets its whole time.
fuzz_jobs=()
for preset in ${FLATTEN_FUZZ_PRESETS:-asan asan-x86}; do
  [[ " ${presets[*]} " == *" $preset "* ]] || continue
  [[ " ${failed[*]-} " == *" $preset "* ]] && continue
  seconds=$fuzz_seconds
  leaks=1
  if [[ $preset == asan-x86 ]]; then
    seconds=$((fuzz_seconds / 2))
    leaks=0
  fi
  fuzz_jobs+=("$seconds $preset flatten_fuzz session $leaks $preset-fuzz")
  fuzz_jobs+=("$((seconds / 2)) $preset flatten_obj_fuzz reader $leaks $preset-obj-fuzz")
done
lanes=${FLATTEN_FUZZ_JOBS:-$(nproc)}
fuzz_results=()
while read -r seconds preset target seeds leaks label; do
  [[ -n ${seconds-} ]] || continue
  while (($(jobs -rp | wc -l) >= lanes)); do wait -n || true; done
  result="build/$preset-$target.result"
  fuzz_results+=("$result")
  seeds_var="${seeds}_seeds"
  { fuzz_target "$preset" "$target" "$seconds" "${!seeds_var}" "$leaks" &&
      echo ok >"$result.out" || echo "$label" >"$result.out"; } >"$result" 2>&1 &
done < <(printf '%s\n' "${fuzz_jobs[@]}" | sort -k1,1nr)
wait
for result in "${fuzz_results[@]}"; do
  cat "$result"
  outcome=$(cat "$result.out")
  [[ $outcome == ok ]] || failed+=("$outcome")
  rm -f "$result" "$result.out"
done

if ((${#failed[@]})); then
  echo "FAILED variants: ${failed[*]}"
  exit 1
fi
echo "All variants passed: ${presets[*]}"
