#!/usr/bin/env bash
# Checks that every variant gives the x64 build's result bits: the examples,
# the real OBJ files and the lane meshes of the command's bit test go through
# the stand-in host on each variant (flatten_bits), and every coordinate is
# compared with x64's bit for bit (a NaN equals any NaN).
#
#   scripts/check-bits.sh x64 x86 arm64 win64 ...
#
# The presets named must be built already (build/<preset>); x64 is always
# the reference. 32-bit x86 and ARM64 programs run directly (binfmt_misc
# hands them to user-mode emulation), Windows x64 ones under Wine; win32
# cannot run here and is only reported. A variant without a build or
# without a way to run it is skipped, saying why. One summary line per
# variant; exits 1 on any difference or failure, 77 when the x64 build the
# others are compared with is missing.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
wine=${FLATTEN_WINE:-/usr/lib/wine/wine64}

if [[ ! -x build/x64/flatten_bits_export || ! -x build/x64/flatten_bits ||
      ! -x build/x64/flatten_bits_compare || ! -f build/x64/flatten.so ]]; then
  echo "bits: no x64 build to compare with (build/x64: flatten_bits, flatten_bits_export," \
       "flatten_bits_compare, flatten.so); build the x64 preset first"
  exit 77
fi

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

work=$(mktemp -d "$root/build/bits.XXXXXX")
meshes=$work/meshes.raw
shopt -s nullglob
objs=(examples/*.obj tests/data/real-obj/*.obj)
if ! build/x64/flatten_bits_export "$meshes" "${objs[@]}" >"$work/export.log" 2>&1; then
  cat "$work/export.log"
  echo "bits: FAILED: the meshes could not be exported (kept in $work)"
  exit 1
fi
sed 's/^/  export: /' "$work/export.log"

# Runs one variant's flatten_bits on the mesh set; its output goes to a log.
replay() {
  local preset=$1 results=$2
  local dir="build/$preset"
  case $preset in
    win*)
      # Wine sees the machine's root as drive Z:; forward slashes keep the
      # stand-in host's '/'-separated paths working.
      # A program linked against the MinGW run-time DLLs finds them through
      # WINEPATH.
      local module runtime
      module=$(ls "$dir"/flatten*.dll 2>/dev/null | head -n 1)
      runtime=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix 2>/dev/null | tail -n 1)
      WINEDEBUG=-all WINEPATH="${WINEPATH:-Z:$runtime;Z:/usr/x86_64-w64-mingw32/lib}" \
        "$wine" "$dir/flatten_bits.exe" "Z:$root/$module" "Z:$meshes" "Z:$results"
      ;;
    *)
      local env=()
      [[ $preset == arm64 ]] && env+=("QEMU_LD_PREFIX=${QEMU_LD_PREFIX:-/usr/aarch64-linux-gnu}")
      [[ $preset == asan-x86 ]] && env+=(QEMU_RESERVED_VA=0xc0000000 ASAN_OPTIONS=detect_leaks=0)
      env "${env[@]}" "$dir/flatten_bits" "$root/$dir/flatten.so" "$meshes" "$results"
      ;;
  esac
}

# Why a variant cannot be run here, or nothing when it can.
cannot_run() {
  local preset=$1 dir="build/$1"
  case $preset in
    win32) echo "inspected only, not run: 32-bit Windows programs cannot run here" ;;
    win*)
      if [[ ! -x $wine ]]; then echo "skipped: no Wine ($wine)"
      elif [[ ! -f $dir/flatten_bits.exe ]]; then echo "skipped: not built ($dir/flatten_bits.exe)"
      elif ! ls "$dir"/flatten*.dll >/dev/null 2>&1; then echo "skipped: no module ($dir/flatten*.dll)"
      fi ;;
    *)
      if [[ ! -x $dir/flatten_bits || ! -f $dir/flatten.so ]]; then
        echo "skipped: not built ($dir/flatten_bits, $dir/flatten.so)"
      elif [[ $preset == arm64 && ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]]; then
        echo "skipped: qemu-aarch64 is not registered with binfmt_misc (scripts/setup.sh)"
      fi ;;
  esac
}

reference=$work/x64.bits
start=$(now)
if ! replay x64 "$reference" >"$work/x64.log" 2>&1; then
  cat "$work/x64.log"
  echo "bits: x64: FAILED: flatten_bits could not run the meshes (kept in $work)"
  exit 1
fi
summary=("x64: the reference ($(since "$start") s)")

failed=0
for preset in "$@"; do
  [[ $preset == x64 ]] && continue
  why=$(cannot_run "$preset")
  if [[ -n $why ]]; then
    summary+=("$preset: $why")
    continue
  fi
  results=$work/$preset.bits
  start=$(now)
  if ! replay "$preset" "$results" >"$work/$preset.log" 2>&1; then
    sed "s/^/  $preset: /" "$work/$preset.log"
    summary+=("$preset: FAILED: flatten_bits could not run the meshes ($(since "$start") s)")
    failed=1
    continue
  fi
  seconds=$(since "$start")
  if build/x64/flatten_bits_compare "$reference" "$results" "$preset" >"$work/$preset.compare"; then
    summary+=("$(cat "$work/$preset.compare") ($seconds s)")
  else
    sed -e '$d' -e "s/^ */  $preset: /" "$work/$preset.compare"
    summary+=("$(tail -n 1 "$work/$preset.compare") ($seconds s)")
    failed=1
  fi
done

printf 'bits: %s\n' "${summary[@]}"
if ((failed)); then
  echo "bits: the results are kept in $work"
  exit 1
fi
rm -rf "$work"
