#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test every variant.
set -euo pipefail

# acl and attr: setfacl and setfattr, with which the tests give files the
# ACLs and attributes that a replaced file must keep.
packages=(cmake make g++ g++-multilib googletest libbenchmark-dev clang-14
  libclang-rt-14-dev libcli11-dev nlohmann-json3-dev qemu-user acl attr)
# The Windows DLLs (presets win64 and win32): mingw-w64 cross compilers, the
# POSIX thread model; python3 runs the checks of the built DLLs.
packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix python3)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) != 0 ]]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The report page: Node.js and npm build it (the packages come from the
# lock file, installed by the build with npm ci); Debian's chromium opens it
# headless in its test; its fonts are what the page shows.
page_packages=(chromium fonts-liberation fonts-dejavu-core)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  page_packages+=(nodejs npm)
fi
missing=()
for p in "${page_packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing for the report page: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) != 0 ]]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  # Without the recommended desktop services (printing, power, udev): a
  # headless browser needs none of them.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The win64 tests and probe run under Wine: 64-bit only (the 32-bit Wine
# would add the i386 architecture and upgrade much of the system), and
# without the recommended graphics and sound stack, which a console test
# program never touches.
if ! dpkg -s wine64 >/dev/null 2>&1; then
  echo "Installing for the win64 tests: wine64"
  SUDO=""
  if [[ $(id -u) != 0 ]]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    wine64 >/dev/null
fi

# Some kernels run no 32-bit x86 programs natively (no IA-32 emulation). Then
# the 32-bit variant's programs run through user-mode emulation, registered
# with the kernel so that they (and any child they start) run as usual.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main(void){return 0;}' | gcc -m32 -x c - -o "$probe/probe32"
if ! "$probe/probe32" 2>/dev/null; then
  SUDO=""
  if [[ $(id -u) != 0 ]]; then SUDO=sudo; fi
  if [[ ! -e /proc/sys/fs/binfmt_misc/register ]]; then
    $SUDO mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if [[ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]]; then
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386:" | $SUDO tee /proc/sys/fs/binfmt_misc/register >/dev/null
  fi
  "$probe/probe32" || { echo "cannot run 32-bit x86 programs on this machine" >&2; exit 1; }
fi

# The 64-bit ARM variant, cross-built with clang-14 and lld-14 on Debian's
# cross libraries (/usr/aarch64-linux-gnu; the cross g++ package would take
# the x86 multilib compilers away, and clang needs none of it), with the
# cross binutils reading the built module. Its programs run under
# qemu-aarch64, registered with the kernel like qemu-i386 above, so that the
# runner's tests can start the runner as a child. The emulator looks for the
# target's loader and libraries in /etc/qemu-binfmt/aarch64 unless
# QEMU_LD_PREFIX says otherwise (the arm64 test preset sets it too).
arm64_packages=(lld-14 libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross
  libgcc-12-dev-arm64-cross binutils-aarch64-linux-gnu)
missing=()
for p in "${arm64_packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
SUDO=""
if [[ $(id -u) != 0 ]]; then SUDO=sudo; fi
if ((${#missing[@]})); then
  echo "Installing for the arm64 variant: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
if [[ ! -e /etc/qemu-binfmt/aarch64 ]]; then
  $SUDO mkdir -p /etc/qemu-binfmt
  $SUDO ln -s /usr/aarch64-linux-gnu /etc/qemu-binfmt/aarch64
fi
echo 'int main(void){return 0;}' |
  clang-14 --target=aarch64-linux-gnu -fuse-ld=lld -x c - -o "$probe/probe-arm64"
if ! "$probe/probe-arm64" 2>/dev/null; then
  if [[ ! -e /proc/sys/fs/binfmt_misc/register ]]; then
    $SUDO mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if [[ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]]; then
    magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-aarch64:M::$magic:$mask:/usr/bin/qemu-aarch64:" | $SUDO tee /proc/sys/fs/binfmt_misc/register >/dev/null
  fi
  "$probe/probe-arm64" || { echo "cannot run 64-bit ARM programs on this machine" >&2; exit 1; }
fi
