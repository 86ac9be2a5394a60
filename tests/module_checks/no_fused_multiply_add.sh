#!/bin/sh
# Disassembles a built library and fails, naming each function, on any
# fused multiply-add or multiply-subtract instruction: one rounding for two
# operations gives other bits than the variants without it, so no build of
# the module may contain one (the compiler is told -ffp-contract=off; this
# checks that nothing slipped in through an intrinsic or a library routine
# inlined into it).
#   64-bit ARM: fmla, fmls, fmadd, fmsub, fnmadd, fnmsub (and the scalable
#               vector forms fmad, fmsb, fnmla, fnmls, fnmad, fnmsb)
#   x86:        the vfmadd / vfmsub / vfnmadd / vfnmsub families, with
#               vfmaddsub and vfmsubadd
# Usage: no_fused_multiply_add.sh OBJDUMP LIBRARY
set -eu
objdump=$1
library=$2

"$objdump" -d -C --no-show-raw-insn "$library" | awk -v library="$library" '
  /^[0-9a-f]+ <.*>:$/ {
    function_name = $0
    sub(/^[0-9a-f]+ </, "", function_name)
    sub(/>:$/, "", function_name)
    next
  }
  /^ *[0-9a-f]+:\t/ {
    ++instructions
    split($0, fields, "\t")
    mnemonic = fields[2]
    sub(/ .*/, "", mnemonic)
    if (mnemonic ~ /^(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub|fmad|fmsb|fnmla|fnmls|fnmad|fnmsb)(\.|$)/ ||
        mnemonic ~ /^vfn?m(add|sub)/) {
      print "FAIL: fused multiply-add " mnemonic " in " function_name
      ++found
    }
  }
  END {
    if (instructions == 0) {
      print "FAIL: no instructions disassembled from " library
      exit 1
    }
    if (found) exit 1
    print "ok: " instructions " instructions of " library ", none fused"
  }'
