#!/usr/bin/env bash
# Installs the Debian packages Corvane needs (when missing), then configures and builds.
#   scripts/setup.sh            release build in build/
#   scripts/setup.sh --sanitize ASan+UBSan build in build-asan/
#   scripts/setup.sh --fuzz     the libFuzzer targets, built with clang in build-fuzz/
#   scripts/setup.sh --more-fonts  only installs the packages and MORE_FONTS (no build)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  libsdl2-dev libegl1 libegl-mesa0 libgl1-mesa-dri
  libfreetype-dev libfontconfig-dev fonts-dejavu-core libpng-dev liblzma-dev
  libgtest-dev libgmock-dev libbenchmark-dev binutils
  clang libclang-rt-14-dev
  xvfb xauth x11-utils xdotool imagemagick ffmpeg libx11-dev
  python3-mido
)

# Fonts a desktop machine has and a bare one lacks. CI installs them, so the tests also run
# where fontconfig has other answers than DejaVu for a family name.
MORE_FONTS=(fonts-urw-base35 fonts-liberation2 fonts-noto-mono)
[ "${1:-}" = "--more-fonts" ] && PACKAGES+=("${MORE_FONTS[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "${1:-}" = "--more-fonts" ] && exit 0

build=build
flags=()
target=all
case "${1:-}" in
  --sanitize)
    build=build-asan
    flags=(-DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF) ;;
  --fuzz)
    build=build-fuzz
    export CC=clang CXX=clang++
    flags=(-DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF)
    target=fuzz_all ;;
esac
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" --target "$target"
