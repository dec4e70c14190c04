#!/usr/bin/env bash
# Usage: scripts/build.sh <variant> [cmake options...]
# Installs missing packages, configures build/<variant> with Ninja and builds it.
set -euo pipefail
cd "$(dirname "$0")/.."
variant=$1
shift
./scripts/install-deps.sh
cmake -S . -B "build/$variant" -G Ninja "$@" >/dev/null
cmake --build "build/$variant"
