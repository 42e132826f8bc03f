"""``--jobs`` on PDFs of many pages: the workers read the pages in shards, and the run says what one
process says, byte for byte."""

from __future__ import annotations

import json
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest

import quorlex._batch
import quorlex.formats.pdf
from quorlex._cli import main, runner
from pdf_files import Image, Page, Text, pdf_bytes, tree_pdf_bytes

DAMAGED = "the page cannot be read (damaged)"
#: One line, "Secret line", on a page; user password "quorlex".
ENCRYPTED = Path(__file__).parent / "data" / "encrypted.pdf"


def _pages(count: int) -> list[Page]:
    """Pages of two lines each; the 7th shows only a picture (a scan), the 12th is blank."""
    pages = []
    for k in range(1, count + 1):
        items: list[Text | Image] = [Text(72, 700, f"Page {k} holds a line of text"),
                                     Text(72, 686, f"and a second one, also on page {k}.")]
        pages.append(Page([Image(72, 200, 400, 400)] if k == 7 else [] if k == 12 else items))
    return pages


# The files of the cases: each a PDF whose pages are read in shards of 3 pages.
DOCUMENTS: dict[str, Callable[[], bytes]] = {
    "plain": lambda: pdf_bytes(_pages(40)),
    # a kid of the page tree that is no page, between pages 5 and 6
    "bad page": lambda: tree_pdf_bytes(_pages(10), damaged=(5, 1)),
    # 100 such kids: the run of failures crosses many shards, and pages after it load
    "long bad run": lambda: tree_pdf_bytes(_pages(6), damaged=(3, 100)),
    # a run of three at the end of the file: one line for them
    "bad end": lambda: tree_pdf_bytes(_pages(10), damaged=(10, 3)),
    # three pages in a file whose page tree claims a million: one line for the rest
    "claims a million": lambda: tree_pdf_bytes(_pages(3), count=1_000_000),
}


def _shards_of_three_read_in_workers_only(monkeypatch: pytest.MonkeyPatch) -> None:
    # Every PDF is cut into shards of 3 pages.
    monkeypatch.setattr(runner, "COUNTED_PDF", 0)
    monkeypatch.setattr(runner, "SHARDED_PDF_PAGES", 1)
    monkeypatch.setattr(runner, "FEW_FILES_SHARDED_PDF_PAGES", 1)
    monkeypatch.setattr(runner, "SHARD_PAGES", (3, 3))

    # This process reads no page: only the workers can (they start afresh, without this).
    def refused(*_: Any, **__: Any) -> Any:
        raise AssertionError("a page read in the parent process")
    monkeypatch.setattr(quorlex.formats.pdf, "read_page", refused)


@pytest.mark.parametrize("document, args, status, said", [
    ("plain", ["text"], 0, "doc.pdf: page 7: no text, only images (a scanned page?)"),
    ("plain", ["text", "--format", "jsonl", "--pages", "9-14,2-4,12-13,38-"], 0, ""),
    ("plain", ["order", "--pages", "3-5,39-45", "--keep-going"], 1, "doc.pdf: no pages 41-45 (the file has 40)"),
    ("bad page", ["order"], 2, f"doc.pdf: {DAMAGED} (page 6)"),
    ("long bad run", ["text"], 2, f"doc.pdf: {DAMAGED} (page 103)"),
    ("bad end", ["text", "--pages", "2-"], 2,
     "doc.pdf: 3 of 13 pages cannot be read (damaged), from this one to the last (page 11)"),
    ("claims a million", ["text"], 2,
     "doc.pdf: 999,997 of 1,000,000 pages cannot be read (damaged), from this one to the last (page 4)"),
    # picked pages apart: each bad one said
    ("claims a million", ["order", "--pages", "2-5,90-99"], 2, f"doc.pdf: {DAMAGED} (page 99)"),
])
def test_workers_read_the_pages_of_a_pdf_and_the_run_says_what_one_process_says(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str],
    document: str, args: list[str], status: int, said: str,
) -> None:
    path = tmp_path / "doc.pdf"
    path.write_bytes(DOCUMENTS[document]())
    # A small JSON Lines file of 100 pages on either side, read whole.
    for name in ("a", "z"):
        page = json.dumps({"boxes": [{"bbox": [0, 0, 9, 9], "text": f"file {name}"}]}) + "\n"
        (tmp_path / f"{name}.jsonl").write_text(page * 100)
    paths = [str(tmp_path / "a.jsonl"), str(path), str(tmp_path / "z.jsonl")]
    assert main([*args, *paths, "--jobs", "1"]) == status
    alone = capsys.readouterr()
    assert said in alone.err and alone.out

    _shards_of_three_read_in_workers_only(monkeypatch)
    sent: list[tuple[str, list[int]]] = []
    submit = quorlex._batch.WorkerPool.submit

    def spied(pool: Any, fn: Callable[..., Any], /, *fn_args: Any, **kwargs: Any) -> Any:
        if getattr(fn, "__name__", "") == "shard":
            sent.append((fn_args[0], list(fn_args[1])))
        return submit(pool, fn, *fn_args, **kwargs)
    monkeypatch.setattr(quorlex._batch.WorkerPool, "submit", spied)

    assert main([*args, *paths, "--jobs", "2"]) == status
    parallel = capsys.readouterr()
    assert (parallel.out, parallel.err) == (alone.out, alone.err)
    # The PDF's pages went to the workers as shards of 3 pages, in page order, none twice.
    assert len(sent) >= 2 and {p for p, _ in sent} == {str(path)}
    assert all(len(indices) == 3 for _, indices in sent[:-1])
    shards = [index for _, indices in sent for index in indices]
    assert shards == sorted(set(shards))


@pytest.mark.parametrize("password, status, out, err", [
    ("quorlex", 0, "Secret line\n", ""),
    # counted as no pages here, so read whole by a worker, which says why
    ("guess", 2, "", "quorlex: {}: encrypted: wrong password\n"),
])
def test_the_workers_open_an_encrypted_pdf_with_the_password(
    monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str], password: str, status: int, out: str,
    err: str,
) -> None:
    _shards_of_three_read_in_workers_only(monkeypatch)
    assert main(["text", str(ENCRYPTED), "--password", password, "--jobs", "2"]) == status
    assert capsys.readouterr() == (out, err.format(ENCRYPTED))
