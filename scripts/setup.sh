#!/usr/bin/env bash
# Installs what Dravik needs to build and test on Debian 12 (as root, or with
# sudo), then configures and builds into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-webengine-dev qt6-svg-dev libgl-dev qt6-translations-l10n
  libsqlite3-dev zlib1g-dev libminizip-dev libcurl4-openssl-dev libcpp-httplib-dev
  libbrotli-dev libgtest-dev libgmock-dev
  python3 python3-xlrd python3-olefile
  fonts-noto-cjk xvfb xauth xdotool
  curl
  libgumbo-dev
  fonts-dejavu-core
  qt6-base-private-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build --parallel "$(nproc)"
