#!/usr/bin/env bash
# Installs whatever the build and the tests need and is missing: Debian packages through apt-get
# (with sudo when not root) and the page's npm packages. Quick when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

# dosfstools, exfatprogs and exfat-fuse make and mount the FAT volumes of the kill tests (vfat
# through the kernel where it has the driver, else exFAT through FUSE).
# libjack-dev and jackd1 are JACK 1, the libjack RtMidi links against here; the MIDI tests run
# a jackd1 dummy server (JACK 2's packages would replace that library).
packages=(
  build-essential cmake ninja-build pkg-config git
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev sqlite3 libvips-dev zlib1g-dev
  libbrotli-dev libzip-dev libicu-dev libasound2-dev libjack-dev librtmidi-dev libcurl4-openssl-dev libsodium-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth chromium chromium-driver webkit2gtk-driver minisign sox curl procps python3-yaml
  xdotool python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.1 imagemagick
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  unzip zip dbus-daemon jdupes jackd1
  dosfstools exfatprogs exfat-fuse
  clang libclang-rt-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

# Node.js may come from elsewhere than Debian (with npm bundled); only ask Debian when it is absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ -f frontend/package-lock.json ]]; then
  stamp=frontend/node_modules/.tessaloom-lock
  if [[ ! -f "$stamp" ]] || ! cmp -s frontend/package-lock.json "$stamp"; then
    (cd frontend && npm ci --no-audit --no-fund)
    cp frontend/package-lock.json "$stamp"
  fi
fi
