#!/usr/bin/env bash
# The set-up's Node rules (scripts/node.sh): which versions the page's tools accept, and that a
# download is used only when its digest is the pinned one.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/node.sh
failures=0
check() {  # description command...
  if "${@:2}"; then echo "ok    $1"; else echo "FAIL  $1"; failures=$((failures + 1)); fi
}

for version in 20.19.0 v20.19.5 20.20.2 22.12.0 22.20.1 24.0.0 24.23.0 25.1.0; do
  check "Node $version is accepted" node_version_supported "$version"
done
for version in 18.20.4 20.18.3 22.11.0 23.9.0 16.0.0 "" abc 24; do
  check "Node '$version' is refused" bash -c 'source scripts/node.sh; ! node_version_supported "$0"' "$version"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'payload' >"$work/file.tgz"
good=$(sha512sum "$work/file.tgz" | cut -d' ' -f1)
check "a download with the pinned digest is kept" download_checked "file://$work/file.tgz" "$work/good" "$good"
check "a download with another digest is refused" bash -c 'source scripts/node.sh; ! download_checked "$0" "$1" "$2" 2>/dev/null' \
  "file://$work/file.tgz" "$work/bad" "$(printf "0%.0s" {1..128})"
check "a failed download is refused" bash -c 'source scripts/node.sh; ! download_checked "$0" "$1" "$2" 2>/dev/null' \
  "file://$work/missing.tgz" "$work/none" "$good"

exit $((failures > 0))
