#!/usr/bin/env bash
# How long a player takes from its start to its first frame, over several runs:
#   scripts/first_frame_time.sh PLAYER EXPORT_DIR [RUNS]
# The player runs in the export's folder (where it finds test.exp), under Xvfb when there
# is no display, with sound on SDL's dummy driver and a preloaded library that ends it at its
# first buffer swap. Run it for a packed player and for the same player unpacked (the
# small CMake preset's build) to compare their start-ups, unpacking included.
set -euo pipefail
usage="usage: scripts/first_frame_time.sh PLAYER EXPORT_DIR [RUNS]"
player=$(realpath "${1:?$usage}")
export_dir=${2:?$usage}
runs=${3:-9}
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

printf '#include <unistd.h>\nvoid SDL_GL_SwapWindow(void* window) { (void)window; _exit(0); }\n' >"$work/first_frame.c"
cc -shared -fPIC -O2 -o "$work/first_frame.so" "$work/first_frame.c"
if [ -z "${DISPLAY:-}" ]; then
  display=:$((100 + RANDOM % 400))
  Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  sleep 1
fi

cd "$export_dir"
times=()
for ((i = 0; i <= runs; i++)); do
  start=$(date +%s%N)
  LD_PRELOAD=$work/first_frame.so SDL_AUDIODRIVER=dummy "$player" >/dev/null 2>&1 ||
    { echo "$player did not reach its first frame" >&2; exit 1; }
  end=$(date +%s%N)
  [ "$i" -gt 0 ] && times+=($(((end - start) / 1000000)))  # the first run warms the caches
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "$player: first frame after ${sorted[$((runs / 2))]} ms (median of $runs runs; ${sorted[0]} to ${sorted[$((runs - 1))]} ms)"
