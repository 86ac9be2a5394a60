#!/bin/sh
# Lists what the built module offers and asks of the loader, and fails
# unless it exports exactly one defined symbol, the function tarvik_main,
# and needs nothing but the C run-time (libc, libm, and the loader where the
# linker lists it). A host looks up only tarvik_main; anything more exported
# could clash with the host's own symbols, and a further library would have
# to be present on every host machine.
# Usage: module_exports.sh READELF MODULE [LIBRARY]
# LIBRARY, when given, is one more library the build's instrumentation
# needs (a shell pattern such as 'libstdc++.so.*').
set -eu
readelf=$1
module=$2
instrumentation=${3:-}

symbols=$("$readelf" --dyn-syms -W "$module")
needed=$("$readelf" -d -W "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
echo "NEEDED:"
echo "$needed" | sed 's/^/  /'

# Defined (section index not UND), global or weak, visible symbols.
exported=$(echo "$symbols" | awk '
  $1 ~ /^[0-9]+:$/ && $7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") && $6 != "HIDDEN" &&
  $6 != "INTERNAL" { print $4 " " $8 }')
echo "exported:"
echo "$exported" | sed 's/^/  /'

status=0
if [ "$exported" != "FUNC tarvik_main" ]; then
  echo "FAIL: the module must export the function tarvik_main and nothing else"
  status=1
fi
for library in $needed; do
  # shellcheck disable=SC2254 # the instrumentation's library is a pattern
  case $library in
    libc.so.* | libm.so.* | ld-linux*.so.*) ;;
    $instrumentation)
      echo "note: $library is needed by this build's instrumentation only"
      ;;
    *)
      echo "FAIL: the module needs $library, which is not part of the C run-time"
      status=1
      ;;
  esac
done
[ $status -eq 0 ] && echo "ok: tarvik_main only, C run-time only"
exit $status
