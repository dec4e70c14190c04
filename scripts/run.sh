#!/usr/bin/env bash
# Builds the application and starts it. Arguments are passed to the application.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_BENCH=OFF
exec build/app/bin/orvel-video "$@"
