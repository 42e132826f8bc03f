#!/usr/bin/env bash
# Builds and installs the package, orders the bundled example page files with
# `quorlex order`, draws one of them with `quorlex draw` (the default engine
# alone, and beside the two others), and prints the order of the example page
# built in Python. `--log` also shows the engines' records. Installs only what
# the build needs (the test command installs the rest).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup-build-env.sh"
cd "$repo_root"
python -m pip install -q --disable-pip-version-check --no-build-isolation ".[draw]"

log=()
if [ "${1:-}" = "--log" ]; then
    log=(--log-level debug)
fi

echo "== quorlex order examples/pages (one JSON line per page)"
quorlex order examples/pages "${log[@]}"

mkdir -p build/examples
quorlex draw examples/pages/newspaper.jsonl -o build/examples/newspaper.png
quorlex draw examples/pages/newspaper.jsonl -o build/examples/newspaper.svg
echo "== quorlex draw: build/examples/newspaper.png and .svg (the default engine, auto)"
quorlex draw examples/pages/newspaper.jsonl --compare auto,reference,density -o build/examples/newspaper-compare.png
echo "== quorlex draw --compare: build/examples/newspaper-compare.png (auto, reference and density side by side)"

echo "== examples/two_column_page.py (quorlex.order on a page built in Python)"
python examples/two_column_page.py "$@"
