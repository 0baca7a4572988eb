#!/usr/bin/env bash
# Builds Zumbeta (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release -DZUMBETA_TESTS=OFF >/dev/null
cmake --build --preset release -j"$(nproc)"
exec build/release/app/zumbeta "$@"
