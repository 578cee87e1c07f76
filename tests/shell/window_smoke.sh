#!/usr/bin/env bash
# Starts the real window under a virtual X display and drives it through WebKitWebDriver
# (window_check.py says what is checked). Needs: xvfb-run, WebKitWebDriver (webkit2gtk-driver),
# xdotool, python3 with GTK introspection (python3-gi, gir1.2-gtk-3.0); ImageMagick for the
# screenshots, which are skipped without it.
#   tests/shell/window_smoke.sh [path/to/tessaloom] [output folder for screenshots and the log]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
binary="$(realpath "${1:-build/tessaloom}")"
out="$(realpath -m "${2:-$(mktemp -d -t tessaloom-window-XXXXXX)}")"

if [[ -z "${TESSALOOM_IN_XVFB:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1400x1000x24" env TESSALOOM_IN_XVFB=1 "$0" "$binary" "$out"
fi

# A throw-away home and working folder: the application creates its folders there.
work="$(mktemp -d -t tessaloom-window-home-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/cwd" "$out"
export HOME="$work/home"
export GSETTINGS_BACKEND=memory  # the file chooser saves its settings; no session bus here
cd "$work/cwd"
/usr/bin/python3 "$here/window_check.py" --binary "$binary" --out "$out"
