# Sourced by the main job (scripts/example.sh) and by setup-env.sh: installs
# what building and installing the package needs on a fresh Debian machine
# (a C++ compiler, Python's headers and venv, cairo for PNG pictures) and
# activates the project's virtual environment (.venv) with the build tools
# (CMake, Ninja, scikit-build-core). A caller may list further Debian
# packages in `extra_apt` before sourcing; they go into the same apt-get run.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

need_apt=("${extra_apt[@]+"${extra_apt[@]}"}")
command -v g++ >/dev/null 2>&1 || need_apt+=(g++)
python3 -c 'import venv, ensurepip' >/dev/null 2>&1 || need_apt+=(python3-venv)
python3 -c 'import os, sys, sysconfig; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' \
    || need_apt+=(python3-dev)
compgen -G "/usr/lib/*/libcairo.so.2" >/dev/null || compgen -G "/usr/lib/libcairo.so.2" >/dev/null || need_apt+=(libcairo2)
if [ "${#need_apt[@]}" -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing system packages: ${need_apt[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need_apt[@]}" >/dev/null
fi

if [ ! -x "$repo_root/.venv/bin/python" ]; then
    python3 -m venv "$repo_root/.venv"
fi
# shellcheck disable=SC1091
source "$repo_root/.venv/bin/activate"
python -m pip install -q --disable-pip-version-check "cmake>=3.18" ninja "scikit-build-core>=0.10" "setuptools>=70.1"
