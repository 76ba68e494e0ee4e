#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Quick when everything is already there; run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config ninja-build
    libgtest-dev libgmock-dev libbenchmark-dev libboost-dev libcli11-dev nlohmann-json3-dev
    help2man
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    ffmpeg sox libsox-fmt-all lame flac faad mpg123 time
    clang libclang-rt-14-dev
    python3
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
