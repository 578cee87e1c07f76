#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the engine tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer; under root the tests of unreadable files run
# as the user "nobody"), the real window, a short fuzz run, the page's unit tests and linter, and
# the browser tests against the real engine.
#
# After the release build, the sanitizer build and its tests run in the background (at a lower
# priority) while the release tests, the window check and the browser tests run; the fuzz run and
# the page's unit tests run beside them too. The wall time of every phase is printed at the end.
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, when set, cap the jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node.sh

# A compiler warning fails the engine builds of this run (scripts/compile.sh; `make run` only
# shows them).
export TESSALOOM_WARNINGS_FATAL=1

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# phase NAME COMMAND...: runs COMMAND and notes when it started and ended for the summary.
phase() {
  local name=$1 start status=0
  shift
  echo "== $name"
  start=$EPOCHREALTIME
  "$@" || status=$?
  printf '%s\t%s\t%s\t%s\n' "$start" "$EPOCHREALTIME" "$status" "$name" >>"$TESSALOOM_TEST_TIMES"
  return "$status"
}

# The sanitizer tree: its build and the same engine tests (the window executable is not needed).
sanitizer_part() {
  phase "sanitizer build (in the background)" nice -n 10 bash -c '
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALOOM_SANITIZE=ON \
      -DTESSALOOM_BUILD_SHELL=OFF -DTESSALOOM_BUILD_BENCH=OFF -DTESSALOOM_CHECK_HEADERS=OFF >/dev/null &&
      scripts/compile.sh --recheck build-asan && cmake --build build-asan -j"$0"' "$jobs"
  # A few engine tests use what belongs to the whole machine (the sibling enhancer's port 8000,
  # the process list), so the two engine test runs never overlap.
  while [[ ! -e "$TMPDIR/release-tests-done" ]]; do sleep 1; done
  phase "sanitizer engine tests" bash -c 'cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$0" -LE window' "$test_jobs"
}

# What needs no port and no display: a short fuzz run of the header readers and the record codec
# (the long run: scripts/fuzz.sh), the page's unit tests and its linter.
portless_part() {
  phase "fuzz build and run" scripts/fuzz.sh 200000
  phase "page unit tests" bash -c 'cd frontend && npm run --silent test'
  phase "page lint" bash -c 'cd frontend && npm run --silent lint'
}

# Background parts run in a session of their own (stopped whole if the run fails) and write to a log.
start_part() {  # name log
  setsid bash scripts/test.sh --part "$1" >"$2" 2>&1 &
  part_pids+=($!)
  part_logs+=("$2")
}

stop_parts() {
  local pid
  for pid in "${part_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}

print_times() {
  local first
  first=$(sort -n "$TESSALOOM_TEST_TIMES" | head -n1 | cut -f1)
  echo
  echo "Wall time by phase (seconds; from the start of the run, phases in the background overlap):"
  sort -n "$TESSALOOM_TEST_TIMES" | awk -F'\t' -v first="$first" -v total="$1" '{
    printf "  %-52s %6.0f → %6.0f  %5.0f s%s\n", $4, $1 - first, $2 - first, $2 - $1, ($3 == 0 ? "" : "  (failed)")
  } END { printf "  %-52s %24.0f s\n", "whole run", total }'
}

if [[ "${1:-}" == --part ]]; then
  use_project_node
  "${2}_part"
  exit
fi

# Ports first: the window check and the engine tests of the real executable bind 8001 on this
# machine's loopback, the page's tests 5173; whatever already answers there would stand in for
# the engine under test.
port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
for port in 8001 5173; do
  if port_in_use "$port"; then
    case $port in
      8001) what="a running Tessaloom, perhaps" ;;
      5173) what="a page development server, perhaps" ;;
    esac
    echo "Port $port on 127.0.0.1 is already in use ($what). make test needs ports 8001 and 5173" \
      "free: stop what listens on port $port and run it again." >&2
    exit 1
  fi
done

run_start=$EPOCHREALTIME
elapsed() {
  awk -v now="$EPOCHREALTIME" -v start="$run_start" 'BEGIN { print now - start }'
}
# A temporary folder of this run's own: the tests, the engines they start and the unprivileged
# user's run keep their files there, never in folders another user's run may own.
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/tessaloom-test-XXXXXX")
chmod 711 "$TMPDIR"
export TMPDIR
export TESSALOOM_TEST_TIMES="$TMPDIR/phase-times"
part_pids=()
part_logs=()
# On a failure the phases so far are timed too, then the background parts are stopped.
finish() {
  local status=$?
  if ((status != 0)) && [[ -z "${times_printed:-}" && -s "$TESSALOOM_TEST_TIMES" ]]; then
    print_times "$(elapsed)"
  fi
  stop_parts
  rm -rf "$TMPDIR"
  return "$status"
}
trap finish EXIT
: >"$TESSALOOM_TEST_TIMES"

phase "set-up (packages, Node, the page's packages)" scripts/ensure-deps.sh
use_project_node
phase "page and release build" scripts/build.sh build

mkdir -p build-asan
start_part sanitizer build-asan/test-run.log
start_part portless "$TMPDIR/portless.log"

phase "release engine tests" bash -c 'cd build && xvfb-run -a ctest --output-on-failure -j"$0"' "$test_jobs"
touch "$TMPDIR/release-tests-done"
# The real window driven through WebKitWebDriver (needs port 8001 to itself).
phase "window check" tests/shell/window_smoke.sh build/tessaloom
phase "browser tests" bash -c 'cd frontend && TESSALOOM_BINARY="$PWD/../build/tessaloom" xvfb-run -a npm run --silent e2e'

failed=0
for index in "${!part_pids[@]}"; do
  status=0
  wait "${part_pids[$index]}" || status=$?
  echo
  echo "---- ${part_logs[$index]}"
  cat "${part_logs[$index]}"
  ((status == 0)) || failed=1
done
part_pids=()

print_times "$(elapsed)"
times_printed=1
if ((failed)); then
  echo "A test in the background failed (its log is above)." >&2
  exit 1
fi
echo "All tests passed."
