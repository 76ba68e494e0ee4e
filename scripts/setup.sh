#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Quick when everything is already there; run as root (or with sudo available).
#   scripts/setup.sh            everything
#   scripts/setup.sh --demo     only what building the library and divarado needs
#   add --print to list the packages instead of installing them
set -euo pipefail

# The library and the tool: a compiler, the build tools, FFmpeg's headers and libraries.
DEMO_PACKAGES=(
    build-essential cmake pkg-config ninja-build
    libboost-dev libcli11-dev nlohmann-json3-dev
    libavformat-dev libavcodec-dev libavutil-dev
)
# The tests, the benchmarks, the man page and the independent tools the tests compare with.
DEVELOPMENT_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    help2man
    libswresample-dev
    ffmpeg sox libsox-fmt-all lame flac faad mpg123 time
    clang libclang-rt-14-dev
    python3
)

PACKAGES=("${DEMO_PACKAGES[@]}" "${DEVELOPMENT_PACKAGES[@]}")
print=0
for arg in "$@"; do
    case "$arg" in
        --demo) PACKAGES=("${DEMO_PACKAGES[@]}") ;;
        --print) print=1 ;;
        *) echo "unknown option: $arg" >&2; exit 2 ;;
    esac
done
if [ "$print" = 1 ]; then
    printf '%s\n' "${PACKAGES[@]}"
    exit 0
fi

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
