#!/usr/bin/env bash
# Builds the page and the engine.
#   scripts/build.sh [--target NAME]... [build-folder] [extra cmake options...]
# Without --target every target is built (the app, its tests, the benchmarks); `make run` builds
# only the app. CMAKE_BUILD_PARALLEL_LEVEL, when set, caps the compile jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node.sh
use_project_node
if [[ -f frontend/package.json ]] && ! node_version_supported "$(current_node_version)"; then
  echo "The page needs Node $node_needed: run scripts/ensure-deps.sh first (it brings one)." >&2
  exit 1
fi

targets=()
while [[ "${1:-}" == --target ]]; do
  targets+=(--target "$2")
  shift 2
done
build_dir=${1:-build}
shift || true

if [[ -f frontend/package.json ]]; then
  (cd frontend && npm run --silent build)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# Objects a non-fatal build kept despite warnings compile again when warnings are fatal.
if [[ "${TESSALOOM_WARNINGS_FATAL:-}" == 1 ]]; then scripts/compile.sh --recheck "$build_dir"; fi
cmake --build "$build_dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
