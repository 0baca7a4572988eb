#!/usr/bin/env bash
# Checks that the C++ sources are formatted as .clang-format says and the Python ones pass pyflakes.
set -euo pipefail
cd "$(dirname "$0")/.."
sources() { find . \( -path ./build -o -path ./.git \) -prune -o \( "$@" \) -type f -print0; }
sources -name '*.cpp' -o -name '*.h' | xargs -0 clang-format --dry-run -Werror
sources -name '*.py' | xargs -0 /usr/bin/python3 -m pyflakes
