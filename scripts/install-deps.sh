#!/usr/bin/env bash
# Installs every Debian package the build, the tests and CI need.
# Idempotent: prints nothing and installs nothing when everything is present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang lld libclang-rt-14-dev
  # application
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6 libqt6opengl6-dev libgl-dev
  # media
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # GPU compute
  ocl-icd-opencl-dev opencl-headers opencl-c-headers pocl-opencl-icd clinfo
  # images, colour, metadata
  libraw-dev liblcms2-dev liblcms2-utils libexiv2-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libheif-dev
  # data, crypto, networking
  nlohmann-json3-dev libssl-dev openssl ca-certificates python3 zlib1g-dev libicu-dev
  # locale tools (tests build a comma-decimal locale with localedef)
  locales
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils imagemagick
  # a null-sink sound server for the player's audio test
  pulseaudio
  # editor fonts and icons (copied into the build's resource folder "Fonts")
  fonts-roboto-unhinted fonts-material-design-icons-iconfont
  # a system font, so that text shows under Xvfb
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then as_root=(); else as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
