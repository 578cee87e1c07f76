#!/usr/bin/env bash
# Runs one compile of the engine build (CMake puts it in front of every compile command) and
# decides whether a warning stops the build.
#
#   scripts/compile.sh OBJECT COMPILE-COMMAND...    what CMake runs for each object
#   scripts/compile.sh --recheck BUILD-FOLDER       see below
#
# The test command exports TESSALOOM_WARNINGS_FATAL=1: in its builds (the release tree, the
# sanitizer tree) a compile that warns fails and leaves no object. `make run` does not, so a
# newer compiler's new warning never stops the application from building. This is decided here,
# per invocation, rather than by a -Werror cache option: the compile command stays the same in
# both modes, so switching between `make run` and `make test` on the one build folder rebuilds
# nothing, and ccache serves both from the same entries. A warning is what GCC and clang print
# as "warning:"; their notes alone (GCC's about vector calling conventions) are not.
#
# An object that compiled with warnings while they were not fatal is kept but marked
# (OBJECT.warned); `--recheck` (run before a fatal build) deletes such objects, so that build
# compiles them again instead of trusting objects it never checked.
set -uo pipefail

if [[ "${1:-}" == --recheck ]]; then
  find "$2" -name '*.warned' -print0 | while IFS= read -r -d '' marker; do
    rm -f -- "${marker%.warned}" "$marker"
  done
  exit 0
fi

object=$1
shift
diagnostics=$(mktemp)
trap 'rm -f -- "$diagnostics"' EXIT
status=0
"$@" 2>"$diagnostics" || status=$?
cat -- "$diagnostics" >&2
((status == 0)) || exit "$status"
if ! grep -q 'warning:' "$diagnostics"; then
  rm -f -- "$object.warned"
elif [[ "${TESSALOOM_WARNINGS_FATAL:-}" == 1 ]]; then
  rm -f -- "$object" "$object.warned"
  echo "$object: the compiler warned, and warnings are errors in the test command's builds." >&2
  exit 1
else
  : >"$object.warned"
fi
