"""``--jobs`` on PDFs of many pages: the workers (forked, or from a fork server) read the pages in
shards, and the run says what one process says, byte for byte."""

from __future__ import annotations

import json
import subprocess
import sys
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest

from quorlex._cli import main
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


#: The pages (from 1) of `_off_the_page` with text past the right edge; page 5 in two lines.
OFF_PAGES = [2, 4, 5, 6, *range(8, 27, 2)]


def _off_the_page() -> list[Page]:
    """30 pages of two lines; on `OFF_PAGES` a line runs off the page too (two on page 5)."""
    pages = _pages(30)
    for k in OFF_PAGES:
        pages[k - 1].items = [*pages[k - 1].items, *(Text(560, 600 - 20 * n, "Across the right edge", 12)
                                                     for n in range(1 + (k == 5)))]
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
    "off the page": lambda: pdf_bytes(_off_the_page()),
}


# `python -m quorlex ARGS` as the command line runs, but with every PDF cut into shards of 3 pages,
# and refusing to read a page in this (the main) process: only the workers may. With "forkserver" a
# thread runs beside the main one meanwhile, so the pool may not fork its workers from it. What the
# pool was asked to start its workers with and the shards it was given go to the JSON file RECORD.
IN_WORKERS = """
import json, multiprocessing, os, sys, threading
import quorlex._pool, quorlex.formats.pdf
from quorlex._cli import main, runner

record, method, *args = sys.argv[1:]
runner.COUNTED_PDF = 0
runner.SHARDED_PDF_PAGES = runner.FEW_FILES_SHARDED_PDF_PAGES = 1
runner.SHARD_PAGES = (3, 3)

parent = os.getpid()
read_page = quorlex.formats.pdf.read_page
def read_in_workers_only(*a, **k):
    if os.getpid() == parent:
        raise AssertionError("a page read in the main process")
    return read_page(*a, **k)
quorlex.formats.pdf.read_page = read_in_workers_only

seen = {"methods": [], "shards": []}
get_context = multiprocessing.get_context
def recorded_context(method=None):
    seen["methods"].append(method)
    return get_context(method)
multiprocessing.get_context = recorded_context
submit = quorlex._pool.WorkerPool.submit
def recorded_submit(pool, fn, /, *a, **k):
    if getattr(fn, "__name__", "") == "shard":
        seen["shards"].append([a[0], list(a[1])])
    return submit(pool, fn, *a, **k)
quorlex._pool.WorkerPool.submit = recorded_submit

stop = threading.Event()
if method == "forkserver":
    threading.Thread(target=stop.wait).start()
try:
    status = main(args)
finally:
    stop.set()
with open(record, "w") as file:
    json.dump(seen, file)
sys.exit(status)
"""


def _in_workers(tmp_path: Path, method: str, args: list[str]) -> tuple[subprocess.CompletedProcess[str], Any]:
    """The run of ``quorlex ARGS`` by `IN_WORKERS`, and what it recorded."""
    record = tmp_path / "record.json"
    result = subprocess.run([sys.executable, "-c", IN_WORKERS, str(record), method, *args], capture_output=True,
                            text=True, timeout=120)
    return result, json.loads(record.read_text())


@pytest.mark.parametrize("method", ["fork", "forkserver"])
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
    # text off the page: one note for the file, after its pages, naming the first runs of pages
    ("off the page", ["text"], 0, "doc.pdf: text off the page in 15 lines on 14 pages (pages 2, 4-6, 8, 10, 12, "
     "14, 16, 18, 20, 22 and 2 more), kept (boxes past the page's edges)\n"),
    ("off the page", ["order", "--pages", "5-"], 0, "doc.pdf: text off the page in 13 lines on 12 pages (pages 5-6, "
     "8, 10, 12, 14, 16, 18, 20, 22, 24 and 1 more), kept (boxes past the page's edges)\n"),
])
def test_workers_read_the_pages_of_a_pdf_and_the_run_says_what_one_process_says(
    tmp_path: Path, capsys: pytest.CaptureFixture[str], document: str, args: list[str], status: int, said: str,
    method: str,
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
    assert alone.err.count("off the page") == said.count("off the page")  # once a file, not once a page

    parallel, seen = _in_workers(tmp_path, method, [*args, *paths, "--jobs", "2"])
    assert (parallel.returncode, parallel.stdout, parallel.stderr) == (status, alone.out, alone.err)
    # Forked from the main process while it runs one thread, else started by a fork server.
    assert seen["methods"] == [method]
    # The PDF's pages went to the workers as shards of 3 pages, in page order, none twice.
    sent = seen["shards"]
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
    tmp_path: Path, password: str, status: int, out: str, err: str,
) -> None:
    result, _ = _in_workers(tmp_path, "fork", ["text", str(ENCRYPTED), "--password", password, "--jobs", "2"])
    assert (result.returncode, result.stdout, result.stderr) == (status, out, err.format(ENCRYPTED))
