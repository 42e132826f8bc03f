"""What importing the package and running a command load: NumPy, PDFium and the drawing code
only where they are needed, every public name still there."""

from __future__ import annotations

import json
import subprocess
import sys
from pathlib import Path

import pytest

import quorlex
from pdf_files import Page, Text, write_pdf

#: Modules that only some work needs.
HEAVY = ("numpy", "pypdfium2", "pypdfium2_raw", "cairocffi", "quorlex._draw_png", "importlib.metadata")


def _loaded_after(code: str) -> set[str]:
    """The modules of `HEAVY` that a fresh interpreter has loaded after running ``code``."""
    script = f"{code}\nimport sys\nprint(__import__('json').dumps([m for m in {HEAVY!r} if m in sys.modules]))"
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    return set(json.loads(done.stdout.splitlines()[-1]))


def test_every_public_name_is_there_and_listed() -> None:
    # In a fresh interpreter, so that no earlier test has imported the modules behind the names.
    code = (
        "import quorlex\n"
        "assert callable(quorlex.formats.page_count)  # a module of the package, without importing it\n"
        "missing = [n for n in quorlex.__all__ if not hasattr(quorlex, n)]\n"
        "assert not missing, missing\n"
        "assert set(quorlex.__all__) <= set(dir(quorlex))\n"
        "assert quorlex.order is quorlex._order.order and quorlex.text is quorlex._text.text\n"
        "assert quorlex.LayoutError is quorlex.formats.LayoutError\n"
        "ns = {}\nexec('from quorlex import *', ns)\nassert set(quorlex.__all__) <= set(ns)\n"
    )
    subprocess.run([sys.executable, "-c", code], check=True)
    with pytest.raises(AttributeError, match="has no attribute 'no_such_name'"):
        quorlex.no_such_name  # noqa: B018


@pytest.fixture(scope="module")
def files(tmp_path_factory: pytest.TempPathFactory) -> dict[str, str]:
    folder = tmp_path_factory.mktemp("imports")
    pdf = write_pdf(folder / "one.pdf", [Page([Text(72, 700, "A line of text", 12)])])
    page = folder / "page.json"
    page.write_text(json.dumps({"width": 100, "height": 100, "boxes": [{"bbox": [10, 10, 50, 20]}]}))
    return {"PDF": str(pdf), "JSON": str(page)}


@pytest.mark.parametrize(("argv", "loaded"), [
    (["--help"], set()),
    (["--version"], {"importlib.metadata"}),
    # PDFium's bindings only: pypdfium2's classes are for drawing a page
    (["text", "PDF"], {"pypdfium2_raw"}),
    (["text", "--format", "jsonl", "--direction", "rtl", "PDF"], {"pypdfium2_raw"}),
    (["text", "--keep-lines", "JSON"], set()),
    (["order", "JSON"], {"numpy"}),
])
def test_commands_load_what_they_need(files: dict[str, str], argv: list[str], loaded: set[str]) -> None:
    args = [files.get(a, a) for a in argv]
    code = f"from quorlex._cli import main\ntry:\n    main({args!r})\nexcept SystemExit:\n    pass"
    assert _loaded_after(code) == loaded


def test_importing_the_package_loads_none_of_them() -> None:
    assert _loaded_after("import quorlex") == set()
    # NumPy comes with the first ordering of an array.
    assert _loaded_after("import quorlex\nquorlex.order([[0, 0, 1, 1]])") == {"numpy"}
