#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test every variant.
set -euo pipefail

SUDO=""
if [[ $(id -u) != 0 ]]; then SUDO=sudo; fi
updated=""

# install_missing WHAT [apt-get options] -- PACKAGES: installs those of
# PACKAGES that are not installed yet, saying what for.
install_missing() {
  local what=$1 options=() missing=() p
  shift
  while [[ $1 != -- ]]; do options+=("$1"); shift; done
  shift
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing$what: ${missing[*]}"
  if [[ -z $updated ]]; then
    $SUDO apt-get update -qq
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ${options[@]+"${options[@]}"} \
    "${missing[@]}" >/dev/null
}

# acl and attr: setfacl and setfattr, with which the tests give files the
# ACLs and attributes that a replaced file must keep.
packages=(cmake make g++ g++-multilib googletest libbenchmark-dev clang-14
  libclang-rt-14-dev libcli11-dev nlohmann-json3-dev qemu-user acl attr)
# The Windows DLLs (presets win64 and win32): mingw-w64 cross compilers, the
# POSIX thread model; python3 runs the checks of the built DLLs.
packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix python3)
install_missing "" -- "${packages[@]}"

# The report page: Node.js and npm build it (the packages come from the
# lock file, installed by the build with npm ci); Debian's chromium opens it
# headless in its test; its fonts are what the page shows. Without the
# recommended desktop services (printing, power, udev): a headless browser
# needs none of them.
page_packages=(chromium fonts-liberation fonts-dejavu-core)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  page_packages+=(nodejs npm)
fi
install_missing " for the report page" --no-install-recommends -- "${page_packages[@]}"

# The win64 tests and probe run under Wine: 64-bit only (the 32-bit Wine
# would add the i386 architecture and upgrade much of the system), and
# without the recommended graphics and sound stack, which a console test
# program never touches.
install_missing " for the win64 tests" --no-install-recommends -- wine64

# The 64-bit ARM variant, cross-built with clang-14 and lld-14 on Debian's
# cross libraries (/usr/aarch64-linux-gnu; the cross g++ package would take
# the x86 multilib compilers away, and clang needs none of it), with the
# cross binutils reading the built module.
install_missing " for the arm64 variant" --no-install-recommends -- lld-14 \
  libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross \
  binutils-aarch64-linux-gnu

# runs_or_emulated NAME PROGRAM MAGIC MASK WHAT: when the kernel cannot run
# PROGRAM (no native support for its architecture), registers the user-mode
# emulator /usr/bin/NAME for such programs with the kernel, so that they,
# and any child they start, run as usual.
runs_or_emulated() {
  local name=$1 program=$2 magic=$3 mask=$4 what=$5
  "$program" 2>/dev/null && return 0
  if [[ ! -e /proc/sys/fs/binfmt_misc/register ]]; then
    $SUDO mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if [[ ! -e /proc/sys/fs/binfmt_misc/$name ]]; then
    echo ":$name:M::$magic:$mask:/usr/bin/$name:" |
      $SUDO tee /proc/sys/fs/binfmt_misc/register >/dev/null
  fi
  "$program" || { echo "cannot run $what programs on this machine" >&2; exit 1; }
}

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT

# Some kernels run no 32-bit x86 programs natively (no IA-32 emulation).
echo 'int main(void){return 0;}' | gcc -m32 -x c - -o "$probe/probe32"
runs_or_emulated qemu-i386 "$probe/probe32" \
  '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00' \
  '\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' \
  "32-bit x86"

# The arm64 variant's programs run under qemu-aarch64. The emulator looks
# for the target's loader and libraries in /etc/qemu-binfmt/aarch64 unless
# QEMU_LD_PREFIX says otherwise (the arm64 test preset sets it too).
if [[ ! -e /etc/qemu-binfmt/aarch64 ]]; then
  $SUDO mkdir -p /etc/qemu-binfmt
  $SUDO ln -s /usr/aarch64-linux-gnu /etc/qemu-binfmt/aarch64
fi
echo 'int main(void){return 0;}' |
  clang-14 --target=aarch64-linux-gnu -fuse-ld=lld -x c - -o "$probe/probe-arm64"
runs_or_emulated qemu-aarch64 "$probe/probe-arm64" \
  '\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' \
  '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' \
  "64-bit ARM"
