"""The example scripts, run as users run them."""

import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


@pytest.mark.parametrize("log", [False, True])
def test_two_column_page_reads_the_article_in_order(log: bool) -> None:
    result = subprocess.run([sys.executable, str(EXAMPLES / "two_column_page.py"), *(["--log"] if log else [])],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    out = result.stdout.splitlines()
    assert out[0].startswith("quorlex.order(boxes, labels, page=(612.0, 792.0)): ")
    read = [line.split(". ", 1)[1].rsplit(" (", 1)[0] for line in out[1:12]]
    assert read == [
        "running head", "title", "abstract", "left column, paragraph 1", "picture", "left column, paragraph 2",
        "right column, section heading", "right column, paragraph 1", "right column, paragraph 2", "footnote",
        "page number",
    ]
    assert [line.split(":")[0] for line in out[12:]] == [
        "engine='reference'", "engine='density'", "_quorlex_core.compute_order(elements, (0, 0, *PAGE_SIZE))"]
    # The engines' records go through Python's logging only when asked for.
    assert ("quorlexy" in result.stderr) == log
