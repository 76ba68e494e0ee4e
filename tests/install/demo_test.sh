#!/usr/bin/env bash
# demo_test.sh SOURCE_DIR WORK_DIR
# scripts/demo.sh asks for the library's and the tool's packages only, and its build
# configures without what only the tests and benchmarks look for.
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$source"

demo=$(scripts/setup.sh --demo --print)
all=$(scripts/setup.sh --print)
for package in $demo; do
    grep -qx -- "$package" <<<"$all" || { echo "$package is not in the full set" >&2; exit 1; }
done
for package in libgtest-dev libgmock-dev libbenchmark-dev help2man ffmpeg sox lame flac faad \
    mpg123 clang python3; do
    if grep -qx -- "$package" <<<"$demo"; then
        echo "the demo installs $package, which only the tests need" >&2
        exit 1
    fi
done

scripts/demo.sh --configure "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
echo "the demo's packages and build ok"
