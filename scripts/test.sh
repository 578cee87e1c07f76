#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the engine tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), the page's unit tests and the browser tests
# against the real engine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
jobs=$(nproc)

scripts/build.sh build
(cd build && xvfb-run -a ctest --output-on-failure -j"$jobs")
# The real window driven through WebKitWebDriver (needs port 8001 to itself).
tests/shell/window_smoke.sh build/tessaloom

# The sanitizer build runs the same engine tests; the window executable is not needed there.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALOOM_SANITIZE=ON \
  -DTESSALOOM_BUILD_SHELL=OFF -DTESSALOOM_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$jobs" -LE window)

# A short fuzz run of the header readers and the record codec (the long run: scripts/fuzz.sh).
scripts/fuzz.sh 200000

if [[ -f frontend/package.json ]]; then
  (cd frontend && npm run --silent test)
  (cd frontend && npm run --silent lint)
  if grep -q '"e2e"' frontend/package.json; then
    (cd frontend && TESSALOOM_BINARY="$PWD/../build/tessaloom" xvfb-run -a npm run --silent e2e)
  fi
fi
echo "All tests passed."
