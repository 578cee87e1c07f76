#!/usr/bin/env bash
# Runs a test executable as the user "nobody" (65534) when started as root, else as it is:
#   tests/shell/unprivileged.sh EXECUTABLE ARGUMENTS...
# Root reads and lists anything, so the tests of unreadable files and folders would only skip
# under root (as CI runs). The executable is linked (or copied) into a folder "nobody" can
# reach, which also holds its home, temporary and working folders, and is removed afterwards.
set -euo pipefail
executable=$1
shift
if [[ $(id -u) -ne 0 ]]; then
  exec "$executable" "$@"
fi

nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
base=${TMPDIR:-/tmp}
"${nobody[@]}" test -x "$base" 2>/dev/null || base=/tmp
dir=$(mktemp -d "$base/unprivileged-XXXXXX")
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
ln "$executable" "$dir/test-executable" 2>/dev/null || cp "$executable" "$dir/test-executable"
mkdir -m 700 "$dir/home" "$dir/tmp"
chown 65534:65534 "$dir/home" "$dir/tmp"
cd "$dir/tmp"
HOME="$dir/home" TMPDIR="$dir/tmp" "${nobody[@]}" "$dir/test-executable" "$@"
