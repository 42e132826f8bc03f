#!/usr/bin/env bash
# Builds and installs the package, orders the bundled example page files with
# `quorlex order`, draws one of them with `quorlex draw`, and prints the order
# of the example page built in Python. `--log` also shows the engines' records.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup-env.sh"
cd "$repo_root"
python -m pip install -q --disable-pip-version-check --no-build-isolation ".[draw]"

log=()
if [ "${1:-}" = "--log" ]; then
    log=(--log-level debug)
fi

echo "== quorlex order examples/pages (one JSON line per page)"
quorlex order examples/pages "${log[@]}"

mkdir -p build/examples
quorlex draw examples/pages/newspaper.jsonl --compare -o build/examples/newspaper.png
quorlex draw examples/pages/newspaper.jsonl --compare -o build/examples/newspaper.svg
echo "== quorlex draw: build/examples/newspaper.png and .svg (both engines side by side)"

echo "== examples/two_column_page.py (the core module called directly)"
python examples/two_column_page.py "$@"
