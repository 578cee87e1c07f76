#!/usr/bin/env bash
# Builds the page and the engine. Usage: scripts/build.sh [build-folder] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true

if [[ -f frontend/package.json ]]; then
  (cd frontend && npm run --silent build)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
