#!/usr/bin/env bash
# Builds and installs the module, then prints the reading order of the
# bundled example page.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup-env.sh"
cd "$repo_root"
python -m pip install -q --disable-pip-version-check --no-build-isolation .
python examples/two_column_page.py "$@"
