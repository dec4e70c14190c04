#!/usr/bin/env bash
# The yardstick of the pipeline benchmarks: FFmpeg's own CPU filter chain
# (a 33-point cube with tetrahedral interpolation, a Gaussian blur and
# temporal noise) on a 3840 x 2160 frame in 16-bit planar RGB, the deepest
# format all three filters process correctly (noise treats float samples as
# bytes). Prints farm-bench's figures for the chain (A) and for the same
# command without the filters (B); the chain's cost per frame is
# (A - B) / FRAMES of the medians' wall seconds.
#
# Usage: bench/ffmpeg-reference/run.sh [FRAMES] [RUNS]
set -euo pipefail
frames=${1:-24}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -hide_banner -nostdin -v error -f lavfi -i testsrc2=size=3840x2160:rate=1 -frames:v 1 \
  -pix_fmt rgb48be "$work/frame.png"
# A gentle S-curve with a warm cast; the chain's cost does not depend on
# the table's values.
awk 'BEGIN { n = 33; print "LUT_3D_SIZE " n
  for (b = 0; b < n; b++) for (g = 0; g < n; g++) for (r = 0; r < n; r++) {
    x = r / (n - 1); y = g / (n - 1); z = b / (n - 1)
    printf "%.6f %.6f %.6f\n", x*x*(3-2*x)*0.9+0.05, y*y*(3-2*y)*0.88+0.04, z*z*(3-2*z)*0.8+0.06 } }' \
  > "$work/look.cube"

input=(ffmpeg -hide_banner -nostdin -v error -loop 1 -i "$work/frame.png" -frames:v "$frames")
chain="format=gbrp16le,lut3d=file=$work/look.cube:interp=tetrahedral,gblur=sigma=20,noise=alls=20:allf=t"
farm-bench -n "$runs" --timeout 600 --vs "${input[*]} -vf format=gbrp16le -f null -" -- \
  "${input[@]}" -vf "$chain" -f null -
