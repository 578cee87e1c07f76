#!/usr/bin/env bash
# Installs whatever the build and the tests need and is missing: Debian packages through apt-get
# (with sudo when not root), a Node the page's tools can run on (scripts/node.sh) and the page's
# npm packages. Quick when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node.sh

# dosfstools, exfatprogs and exfat-fuse make and mount the FAT volumes of the kill tests (vfat
# through the kernel where it has the driver, else exFAT through FUSE).
# libjack-dev and jackd1 are JACK 1, the libjack RtMidi links against here; the MIDI tests run
# a jackd1 dummy server (JACK 2's packages would replace that library). iproute2 brings `ip`,
# which the browser tests use to bring up loopback in their own network namespaces;
# ca-certificates lets curl check the npm registry's certificate when Node is brought.
packages=(
  build-essential cmake ninja-build pkg-config git lld
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev sqlite3 libvips-dev zlib1g-dev
  libbrotli-dev libzip-dev libicu-dev libasound2-dev libjack-dev librtmidi-dev libcurl4-openssl-dev libsodium-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth chromium chromium-driver webkit2gtk-driver minisign sox curl ca-certificates procps python3-yaml
  xdotool python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.1 imagemagick iproute2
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

# apt's own output is a line per package and phase (thousands on a fresh machine); this keeps
# the summary and a line at every tenth of each phase, and shows the whole log when apt fails.
apt_progress() {
  awk '
    function step(phase, count) {
      if (total > 0 && (count == total || int(count * 10 / total) > int((count - 1) * 10 / total)))
        { printf "  %s %d of %d packages\n", phase, count, total; fflush() }
    }
    /newly installed/ { print "  " $0; fflush(); split($0, parts, " "); total = parts[3] + parts[1]; next }
    /^(Need to get|After this operation|Fetched)/ { print "  " $0; fflush(); next }
    /^Get:/ { step("downloaded", ++got); next }
    /^Unpacking / { step("unpacked", ++unpacked); next }
    /^Setting up / { step("set up", ++set_up); next }
    /^(E:|W:|dpkg: error)/ { print; fflush() }
  '
}

if ((${#missing[@]})); then
  echo "Installing with apt-get (${#missing[@]} packages and what they need): ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  log=$(mktemp -t tessaloom-apt-XXXXXX.log)
  echo "  reading the package lists"
  if ! "${sudo_cmd[@]}" apt-get update >"$log" 2>&1 ||
    ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" 2>&1 | tee -a "$log" | apt_progress; then
    cat "$log" >&2
    echo "apt-get failed (its whole output is above)." >&2
    exit 1
  fi
  rm -f "$log"
fi

# The page's tools: the system's Node when it is recent enough, else the project's own.
if ! system_node_usable; then
  if [[ ! -x "$(project_node_dir)/bin/node" ]]; then
    version=$(current_node_version)
    if [[ -n "$version" ]] && node_version_supported "$version"; then
      echo "Node $version on PATH comes without npm."
    elif [[ -n "$version" ]]; then
      echo "Node $version on PATH is older than the page's tools need ($node_needed)."
    else
      echo "No Node and npm on PATH; the page's tools need Node $node_needed."
    fi
  fi
  bring_project_node
fi
version=$(current_node_version)
if ! node_version_supported "$version"; then
  echo "Node $version cannot build the page (it needs $node_needed)." >&2
  exit 1
fi

if [[ -f frontend/package-lock.json ]]; then
  # npm leaves out packages whose declared platform or Node version does not fit (the bundler's
  # native binding among them), so the install is redone when the Node or the platform changes,
  # not only the lock file.
  stamp=frontend/node_modules/.tessaloom-lock
  wanted="$(node -p '`node ${process.version} ${process.platform}-${process.arch}`')
$(sha256sum frontend/package-lock.json | cut -d' ' -f1)"
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
    echo "Installing the page's packages (npm ci, Node $version)"
    (cd frontend && npm ci --no-audit --no-fund --no-update-notifier --engine-strict)
    printf '%s\n' "$wanted" >"$stamp"
  fi
fi
