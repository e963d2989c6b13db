#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need, and any
# package named on the command line (scripts/fuzz.sh adds clang's).
# Idempotent, and quick when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxtst-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libflac-dev libvorbis-dev libogg-dev libcurl4-gnutls-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev libfftw3-dev
    xvfb xauth x11-utils fonts-dejavu-core locales
    librsvg2-bin adwaita-icon-theme tango-icon-theme
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
