# Sourced by the main job (scripts/example.sh) and by setup-env.sh: installs
# what building and installing the package needs on a fresh Debian machine
# (a C++ compiler, Python's headers and venv, cairo for PNG pictures) and
# activates the project's virtual environment (.venv) with the build tools
# (CMake, Ninja, scikit-build-core). A caller may list further Debian
# packages in `extra_apt` before sourcing; they go into the same apt-get run.
# `apt_get` (below) is what callers use for further apt-get runs of their own.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# apt-get ARGS..., as root (through sudo when needed), waiting for the package
# manager's lock when another install holds it instead of failing at once.
# apt-get waits for dpkg's locks itself (DPkg::Lock::Timeout), but not every
# apt waits for the lock of the package lists that `apt-get update` takes, so
# a run that fails on a lock is tried again until QUORLEX_APT_LOCK_WAIT
# seconds (600 by default) have passed since the first try. A failure for
# any other reason is reported at once.
apt_get() {
    local limit="${QUORLEX_APT_LOCK_WAIT:-600}"
    local start=$SECONDS told=-60 status errors
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    errors="$(mktemp)"
    while :; do
        status=0
        # env, because sudo drops the caller's environment
        "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=30 "$@" 2>"$errors" \
            || status=$?
        if [ "$status" -eq 0 ] || ! grep -qE 'Could not get lock|Unable to (lock|acquire)' "$errors"; then
            break
        fi
        if [ $((SECONDS - start)) -ge "$limit" ]; then
            echo "Gave up after ${limit}s waiting for the package manager's lock; run this again once the" \
                "other install is done (QUORLEX_APT_LOCK_WAIT=SECONDS waits longer)" >&2
            break
        fi
        if [ $((SECONDS - told)) -ge 60 ]; then
            echo "Another install holds the package manager's lock; waiting for it" \
                "($((SECONDS - start))s of at most ${limit}s): $(grep -m1 -E 'Could not get lock|Unable to (lock|acquire)' "$errors")" >&2
            told=$SECONDS
        fi
        sleep 5
    done
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
}

need_apt=("${extra_apt[@]+"${extra_apt[@]}"}")
command -v g++ >/dev/null 2>&1 || need_apt+=(g++)
python3 -c 'import venv, ensurepip' >/dev/null 2>&1 || need_apt+=(python3-venv)
python3 -c 'import os, sys, sysconfig; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' \
    || need_apt+=(python3-dev)
compgen -G "/usr/lib/*/libcairo.so.2" >/dev/null || compgen -G "/usr/lib/libcairo.so.2" >/dev/null || need_apt+=(libcairo2)
if [ "${#need_apt[@]}" -gt 0 ]; then
    echo "Installing system packages: ${need_apt[*]}"
    apt_get update -qq
    apt_get install -y -qq "${need_apt[@]}" >/dev/null
fi

if [ ! -x "$repo_root/.venv/bin/python" ]; then
    python3 -m venv "$repo_root/.venv"
fi
# shellcheck disable=SC1091
source "$repo_root/.venv/bin/activate"
python -m pip install -q --disable-pip-version-check "cmake>=3.18" ninja "scikit-build-core>=0.10" "setuptools>=70.1"
