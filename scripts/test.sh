#!/usr/bin/env bash
# Runs every test: the C++ tests (GoogleTest through CTest, also under
# AddressSanitizer and UBSan) and the Python tests (pytest against the
# installed module). Installs what it needs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup-env.sh"
cd "$repo_root"

jobs="$(nproc 2>/dev/null || echo 2)"

echo "== C++ tests (engines, and the bridge with an embedded interpreter)"
cmake -S . -B build/cpp-tests -G Ninja -DQUORLEX_WERROR=ON -DPython_EXECUTABLE="$(command -v python)" >/dev/null
cmake --build build/cpp-tests -j "$jobs"
ctest --test-dir build/cpp-tests --output-on-failure -j "$jobs"

echo "== C++ tests under AddressSanitizer and UBSan"
cmake -S . -B build/cpp-tests-asan -G Ninja -DQUORLEX_BUILD_MODULE=OFF -DQUORLEX_WERROR=ON \
    -DQUORLEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/cpp-tests-asan -j "$jobs"
ctest --test-dir build/cpp-tests-asan --output-on-failure -j "$jobs"

echo "== Python tests"
python -m pip install -q --disable-pip-version-check --no-build-isolation \
    --config-settings=cmake.define.QUORLEX_WERROR=ON ".[test]"
# the project's tools (generator, scoring, evaluation, golden orders), beside the package
python -m pip install -q --disable-pip-version-check --no-build-isolation -e tools
python -m pytest

echo "== Type check (mypy --strict over the package, its tools, the Python tests and the examples)"
python -m mypy

echo "== Soak: mixed good and bad calls on several threads while logging is reconfigured; leak check"
python scripts/soak.py --calls "${QUORLEX_SOAK_CALLS:-20000}"

echo "== Fuzzing: replay of every kept failing input, then a bounded run of each harness"
fuzz_seconds=15
if [ "${CI:-}" = true ]; then fuzz_seconds=60; fi
bash scripts/fuzz.sh "${QUORLEX_FUZZ_SECONDS:-$fuzz_seconds}"
