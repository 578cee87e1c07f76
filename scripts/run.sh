#!/usr/bin/env bash
# Installs what is missing, builds the application (not its tests) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
scripts/build.sh --target tessaloom build
exec ./build/tessaloom "$@"
