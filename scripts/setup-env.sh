# Sourced by the test and fuzz scripts: everything the build needs
# (setup-build-env.sh), plus what the tests need on a fresh Debian machine:
# GoogleTest, Google Benchmark, clang with its fuzzer runtime, and pytest.
set -euo pipefail

extra_apt=()
[ -f /usr/include/gtest/gtest.h ] || extra_apt+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || extra_apt+=(libbenchmark-dev)
command -v clang++ >/dev/null 2>&1 || extra_apt+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a" >/dev/null || extra_apt+=(libclang-rt-dev)
# shellcheck source=setup-build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup-build-env.sh"
python -m pip install -q --disable-pip-version-check "pytest>=7"
