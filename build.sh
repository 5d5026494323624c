#!/usr/bin/env bash
# ZUVO set-up: installs what is missing (Debian 12), builds, then runs the emulator or the tests.
#   ./build.sh run [zuvo options...]   build in Release and start zuvo
#   ./build.sh test                    build and run every test
# ZUVO_SANITIZE=1 builds in build-asan with AddressSanitizer + UBSan; ZUVO_FUZZ=1 builds the
# libFuzzer targets with clang in build-fuzz and runs each for a fixed count.
set -euo pipefail
cd "$(dirname "$0")"

# One package a line, so that additions merge cleanly.
packages=(
  build-essential cmake ninja-build pkg-config
  libsdl1.2-dev zlib1g-dev libpng-dev libjpeg-dev libgif-dev
  libgtest-dev googletest
  cc65 xa65 clang libclang-rt-14-dev valgrind
  gzip bzip2 unzip zip tar lhasa jlha-utils python3
  sox
  cc1541
  cbmconvert
  netpbm
  pngcheck
  giflib-tools
  libjpeg-turbo-progs
  xvfb xdotool x11-apps x11-utils imagemagick file
  dosfstools
  mtools
)

install_missing() {
  local missing=() sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
  # jlha's "lha" prints headers before a member extracted to standard output; lhasa's does not.
  if [ "$(readlink -f /usr/bin/lha 2>/dev/null)" != /usr/bin/lhasa ] && [ -x /usr/bin/lhasa ]; then
    $sudo update-alternatives --set lha /usr/bin/lhasa >/dev/null 2>&1 || true
  fi
}

mode=${1:-run}
[ $# -gt 0 ] && shift
install_missing

jobs=$(nproc)
if [ "${ZUVO_FUZZ:-0}" = 1 ]; then
  dir=build-fuzz
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVO_FUZZ=ON >/dev/null
elif [ "${ZUVO_SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVO_SANITIZE=ON >/dev/null
else
  dir=build
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUVO_BENCH=ON >/dev/null
fi

case "$mode" in
  run)
    cmake --build "$dir" -j "$jobs" --target zuvo
    exec "$dir/zuvo" "$@"
    ;;
  test)
    cmake --build "$dir" -j "$jobs"
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
    ;;
  *)
    echo "usage: $0 run [zuvo options...] | test" >&2
    exit 2
    ;;
esac
