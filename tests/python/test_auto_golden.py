"""The automatic ordering gives every page of the golden file the order recorded for it.

The file (tests/python/data/auto_orders.json.gz) holds generated pages,
pages of lines, permuted pages, pages within other bounds, pages of odd
and of non-finite boxes and pages around the density engine's threshold,
with their orders; ``python -m quorlex_tools.golden refresh`` records it
anew and prints what changed.
"""

from __future__ import annotations

from pathlib import Path

import pytest

from quorlex_tools import golden

PATH = Path(__file__).parent / "data" / "auto_orders.json.gz"
KINDS = ["generated", "lines", "permuted", "bounds", "grid", "columns", "skewed-table", "non-finite", "large"]


@pytest.fixture(scope="module")
def recorded() -> list[golden.GoldenPage]:
    return golden.load(PATH)


def test_the_file_holds_every_set_and_every_page_of_the_recipes(recorded: list[golden.GoldenPage]) -> None:
    # a recipe added or dropped without recording the file anew shows here
    assert [p.name for p in recorded] == [p.name for p in golden.pages()]
    assert {p.kind for p in recorded} == set(KINDS)


@pytest.mark.parametrize("kind", KINDS)
def test_orders_are_the_recorded_ones(recorded: list[golden.GoldenPage], kind: str) -> None:
    pages = [p for p in recorded if p.kind == kind]
    differ = []
    for page in pages:
        got = golden.order_of(page)
        if got != page.order:
            at = next((k for k, (a, b) in enumerate(zip(got, page.order)) if a != b), min(len(got), len(page.order)))
            differ.append(f"{page.name} (from position {at}: {got[at:at + 5]} instead of {page.order[at:at + 5]})")
    assert not differ, f"{len(differ)} of {len(pages)} orders differ: " + "; ".join(differ[:10])
