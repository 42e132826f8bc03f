"""order_pages: the same orders in this process, in a process pool and on a Dask cluster."""

from typing import Any
from concurrent.futures import ProcessPoolExecutor
from collections.abc import Iterator
from pathlib import Path
import copy
import itertools
import json
import random
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from types import MappingProxyType as MappingProxy

import numpy as np
import pytest

import quorlex
from quorlex import _batch

LABELS = ["Text", "Title", "Picture", "Section-header", "Page-footer", "Regular"]


def random_page(rng: random.Random, n: int | None = None) -> dict[str, Any]:
    n = rng.randint(0, 40) if n is None else n
    boxes: list[dict[str, Any]] = []
    for i in range(n):
        x, y = rng.uniform(0, 500), rng.uniform(0, 700)
        box: dict[str, Any] = {"bbox": [x, y, x + rng.uniform(0, 200), y + rng.uniform(0, 80)], "label": rng.choice(LABELS)}
        if i % 3:
            box["id"] = 1000 + 7 * i
        boxes.append(box)
    if rng.random() < 0.5:
        return {"width": 612.0, "height": 792.0, "boxes": boxes}
    return {"boxes": boxes}


def expected_ids(page: dict[str, Any], engine: str = "auto", **options: Any) -> list[Any]:
    boxes = page["boxes"]
    size = (page["width"], page["height"]) if "width" in page else None
    idx = quorlex.order([b["bbox"] for b in boxes], [b["label"] for b in boxes], page=size, engine=engine, **options)
    return [boxes[i].get("id", i) for i in idx]


@pytest.fixture(scope="module")
def pages() -> list[dict[str, Any]]:
    rng = random.Random(5)
    return [random_page(rng) for _ in range(300)] + [random_page(rng, 0), random_page(rng, 1)]


@pytest.mark.parametrize("engine, options", [
    ("reference", {}),
    ("density", {}),
    ("reference", {"config": {"min_cut_threshold": 40.0, "same_row_tolerance": 2.0}}),
    ("auto", {}),
    ("auto", {"direction": "rtl"}),
    ("density", {"direction": "ttb"}),
])
def test_in_process_equals_order(pages: list[dict[str, Any]], engine: str, options: dict[str, Any]) -> None:
    assert list(quorlex.order_pages(pages, engine=engine, **options)) == [
        expected_ids(p, engine, **options) for p in pages
    ]


def test_process_pool_keeps_input_order(pages: list[dict[str, Any]]) -> None:
    expected = [expected_ids(p, "density") for p in pages]
    with _batch.process_pool(2) as pool:
        for chunksize in (1, 7, 1000):
            got = list(quorlex.order_pages(iter(pages), engine="density", executor=pool, chunksize=chunksize))
            assert got == expected


def test_jobs_orders_in_a_process_pool_of_its_own(
    pages: list[dict[str, Any]],
    monkeypatch: pytest.MonkeyPatch,
) -> None:
    made: list[_batch.WorkerPool] = []
    real_pool = _batch.process_pool

    def recording_pool(*args: Any, **kwargs: Any) -> _batch.WorkerPool:
        made.append(real_pool(*args, **kwargs))
        return made[-1]

    monkeypatch.setattr(_batch, "process_pool", recording_pool)
    # However long the batch, no pool unless asked for.
    assert list(quorlex.order_pages(pages * 7, jobs=1)) == [expected_ids(p) for p in pages] * 7
    assert list(quorlex.order_pages(iter(pages * 7))) == [expected_ids(p) for p in pages] * 7
    assert made == []
    assert list(quorlex.order_pages(pages, jobs=2, chunksize=16)) == [expected_ids(p) for p in pages]
    assert len(made) == 1 and made[0].workers == 2
    with pytest.raises(RuntimeError):  # shut down when the batch ended
        made[0].submit(int)


SCRIPT = """
import json, sys
import quorlex

pages = [{"boxes": [{"id": "b", "bbox": [0, 20 + k % 5, 50, 30]}, {"id": "a", "bbox": [0, 0, 50, 10]}]}
         for k in range(2500)]
"""


JOBS = "print(json.dumps(list(quorlex.order_pages(pages, jobs=2))))"


@pytest.mark.parametrize("how, body", [
    # A plain script, as users write them: no main guard, and no pool either.
    ("file", "print(json.dumps(list(quorlex.order_pages(pages))))"),
    # Asking for workers, with the guard that spawned workers need.
    ("file", "if __name__ == '__main__':\n    " + JOBS),
    # A script read from standard input or given with -c has no file for the workers to import; none needs a guard.
    ("stdin", JOBS),
    ("-c", JOBS),
])
def test_a_script_orders_a_large_batch(tmp_path: Path, how: str, body: str) -> None:
    script = tmp_path / "script.py"
    script.write_text(SCRIPT + body + "\n")
    command = {"file": [sys.executable, str(script)], "stdin": [sys.executable, "-"],
               "-c": [sys.executable, "-c", SCRIPT + body]}[how]
    result = subprocess.run(command, input=SCRIPT + body + "\n" if how == "stdin" else None, capture_output=True,
                            text=True, timeout=120, cwd=tmp_path)
    assert result.stderr == "" and result.returncode == 0
    assert json.loads(result.stdout) == [["a", "b"]] * 2500


def test_input_is_read_only_as_far_as_the_workers_need() -> None:
    consumed = itertools.count()
    rng = random.Random(1)
    page = random_page(rng, 10)

    def endless() -> Iterator[dict[str, Any]]:
        while True:
            next(consumed)
            yield page

    with _batch.process_pool(2) as pool:
        results = quorlex.order_pages(endless(), executor=pool, chunksize=10)
        first = list(itertools.islice(results, 25))
        results.close()
    assert first == [expected_ids(page)] * 25
    read = next(consumed)
    assert read <= 25 + _batch.TASKS_PER_WORKER * 2 * 10 + 10


GOOD: dict[str, Any] = {"boxes": [{"bbox": [0, 0, 1, 1]}]}


@pytest.fixture(scope="module")
def process_pool() -> Iterator[ProcessPoolExecutor]:
    with _batch.process_pool(2) as pool:
        yield pool


@pytest.mark.parametrize("executor", [None, "threads", "processes"])
@pytest.mark.parametrize("bad_page, error, message", [
    # What quorlex.order says of the labels.
    ({"boxes": [{"bbox": [0, 0, 1, 1]}, {"bbox": [0, 0, 1, 1], "label": "no-such-label"}]}, ValueError,
     "pages[150]: labels[1] is an unknown label name: 'no-such-label'"),
    # The values of the page, checked as the file readers check them and in their words.
    ({"boxes": [{"bbox": [0, 0, 1, 1]}, {"bbox": [0, 0, 1, "2"]}]}, TypeError,
     "pages[150]: expected a number, got string (boxes[1].bbox[3])"),
    ({"boxes": [{"bbox": [0, 0, 1, 1]}, {"bbox": (0, 0, 1)}]}, ValueError,
     "pages[150]: expected 4 numbers, got 3 (boxes[1].bbox)"),
    ({"boxes": [{"bbox": [0, 0, 1, True]}]}, TypeError, "pages[150]: expected a number, got boolean (boxes[0].bbox[3])"),
    ({"boxes": [{"bbox": [0, 0, 1, float("nan")]}]}, ValueError,
     "pages[150]: expected a finite number, got nan (boxes[0].bbox[3])"),
    # beyond the 32-bit floats the engines read: refused, not ordered as infinities
    ({"boxes": [{"bbox": [0, 0, 1, 1e39]}]}, ValueError,
     "pages[150]: expected a number within the 32-bit float range (below 3.4e38), got 1e+39 (boxes[0].bbox[3])"),
    ({"boxes": [{"bbox": [0, 0, 1, 2**1100]}]}, ValueError,
     "pages[150]: expected a finite number, got an integer too large (boxes[0].bbox[3])"),
    ({"width": 1e39, "height": 10, "boxes": []}, ValueError,
     "pages[150]: expected a number within the 32-bit float range (below 3.4e38), got 1e+39 (width)"),
    ({"width": -5, "height": 10, "boxes": []}, ValueError, "pages[150]: must be positive, got -5 (width)"),
    ({"boxes": [{"id": -1, "bbox": [0, 0, 1, 1]}]}, ValueError, "pages[150]: must not be negative, got -1 (boxes[0].id)"),
    ({"boxes": [{"bbox": [0, 0, 1, 1], "label": None}]}, TypeError,
     "pages[150]: expected a string, got null (boxes[0].label)"),
    # The shape of the page, in the words of the file readers.
    (None, TypeError, "pages[150]: a page must be an object, got null"),
    ({"bocks": []}, ValueError, 'pages[150]: no "boxes" list'),
    ({"boxes": {"bbox": [0, 0, 1, 1]}}, TypeError, "pages[150]: expected an array, got object (boxes)"),
    ({"boxes": [{"bbox": [0, 0, 1, 1]}, [0, 0, 1, 1]]}, TypeError,
     "pages[150]: a box must be an object, got array (boxes[1])"),
    ({"boxes": [{"box": [0, 0, 1, 1]}]}, ValueError, "pages[150]: missing (boxes[0].bbox)"),
    ({"width": 10, "boxes": []}, ValueError, "pages[150]: width is given without height (height)"),
    ({"boxes": [{"id": 3, "bbox": [0, 0, 1, 1]}, {"bbox": [0, 2, 1, 3]}, {"id": 3, "bbox": [0, 4, 1, 5]}]},
     ValueError, "pages[150]: duplicate id 3 (first at boxes[0]) (boxes[2].id)"),
    ({"boxes": [{"bbox": [0, 0, 1, 1]}, {"id": 0, "bbox": [0, 2, 1, 3]}]},  # an id left out is the index
     ValueError, "pages[150]: duplicate id 0 (first at boxes[0]) (boxes[1].id)"),
    ({"boxes": [{"id": [1], "bbox": [0, 0, 1, 1]}]}, TypeError,
     "pages[150]: expected an integer or a string, got array (boxes[0].id)"),
    ({"boxes": [{"id": 1.0, "bbox": [0, 0, 1, 1]}]}, TypeError,
     "pages[150]: expected an integer or a string, got number (boxes[0].id)"),
])
def test_bad_page_raises_naming_it_after_the_good_ones(
    executor: str | None, bad_page: Any, error: type[Exception], message: str, process_pool: ProcessPoolExecutor
) -> None:
    # Page 150 sits in the third chunk of 64, so a worker sees it at another index.
    batch = [GOOD] * 150 + [bad_page] + [GOOD] * 20
    got = []
    with ThreadPoolExecutor(2) as threads:
        pool = {None: None, "threads": threads, "processes": process_pool}[executor]
        with pytest.raises(error) as raised:
            for ids in quorlex.order_pages(batch, executor=pool):
                got.append(ids)
    assert str(raised.value) == message or str(raised.value).startswith(message + ";")
    assert got == [[0]] * 150


class Unreadable(dict[str, Any]):
    def get(self, key: str, default: Any = None) -> Any:
        raise KeyError(key)


def test_any_other_error_of_a_page_carries_its_index() -> None:
    with pytest.raises(KeyError) as raised:
        list(quorlex.order_pages([GOOD, Unreadable(GOOD)]))
    assert raised.value.__notes__ == ["(pages[1] of the batch)"]


@pytest.mark.parametrize("pages, options, error, message", [
    (None, {}, TypeError, "pages must be an iterable of pages (dicts), not NoneType"),
    (3, {}, TypeError, "pages must be an iterable of pages (dicts), not int"),
    ("pages.jsonl", {}, TypeError, "pages must be an iterable of pages (dicts), not str"),
    (GOOD, {}, TypeError, "pages must be an iterable of pages (dicts), not dict (for one page, pass [page])"),
    ([], {"chunksize": 0}, ValueError, "chunksize must be at least 1, got 0"),
    ([], {"jobs": 0}, ValueError, "jobs must be at least 1, got 0"),
    ([], {"jobs": 2.0}, TypeError, "jobs must be an int, not float"),
    ([], {"jobs": 2, "executor": ThreadPoolExecutor(1)}, ValueError, "give jobs or executor, not both"),
])
def test_bad_arguments_fail_at_the_call(
    pages: Any, options: dict[str, Any], error: type[Exception], message: str
) -> None:
    with pytest.raises(error) as raised:
        quorlex.order_pages(pages, **options)  # no iteration needed
    assert str(raised.value) == message


@pytest.fixture(scope="module")
def dask_client() -> Iterator[Any]:
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(
        host="127.0.0.1", n_workers=2, threads_per_worker=1, processes=True,
        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0", silence_logs=40,
    )
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


def test_dask_local_cluster_gives_the_in_process_orders(
    pages: list[dict[str, Any]],
    dask_client: Any,
) -> None:
    from distributed import get_task_stream

    expected = list(quorlex.order_pages(pages, engine="density"))
    with get_task_stream(dask_client) as tasks:
        got = list(quorlex.order_pages(pages, engine="density", executor=dask_client.get_executor(), chunksize=25))
    assert got == expected
    # The chunks really ran as tasks on the cluster's loopback workers.
    assert len(tasks.data) == -(-len(pages) // 25)
    assert {t["worker"] for t in tasks.data} <= set(dask_client.scheduler_info()["workers"])
    assert all(t["worker"].startswith("tcp://127.0.0.1:") for t in tasks.data)


def test_progress_bar_counts_the_pages(pages: list[dict[str, Any]], capsys: pytest.CaptureFixture[str]) -> None:
    # A list has a length: the bar has a total and shows the time left.
    assert len(list(quorlex.order_pages(pages[:20], progress=True))) == 20
    assert re.search(r"\| 20/20 \[\d\d:\d\d<00:00, ", capsys.readouterr().err)
    # A generator has none: pages and rate only.
    assert len(list(quorlex.order_pages(iter(pages[:20]), progress=True))) == 20
    assert re.search(r"^20page \[\d\d:\d\d, ", capsys.readouterr().err.split("\r")[-1].strip(" "))


# Two columns: two boxes on the left, one tall box on the right.
TWO_COLUMNS = [[0, 0, 40, 40], [0, 50, 40, 90], [60, 0, 100, 90]]


@pytest.mark.parametrize("page_direction, options, expected", [
    ("rtl", {}, [2, 0, 1]),                    # the page's own direction
    (None, {}, [0, 1, 2]),                     # none: left to right
    ("rtl", {"direction": "ltr"}, [0, 1, 2]),  # the caller's direction wins
    ("ltr", {"direction": "rtl"}, [2, 0, 1]),
])
def test_a_page_is_read_in_its_own_direction_unless_one_is_given(
    page_direction: str | None, options: dict[str, Any], expected: list[int]
) -> None:
    page: dict[str, Any] = {"width": 100, "height": 100, "boxes": [{"bbox": b} for b in TWO_COLUMNS]}
    if page_direction is not None:
        page["direction"] = page_direction
    assert list(quorlex.order_pages([page], **options)) == [expected]
    with ThreadPoolExecutor(1) as pool:
        assert list(quorlex.order_pages([page, page], executor=pool, **options)) == [expected, expected]


def test_config_with_an_engine_that_ignores_it_warns_once_per_batch(pages: list[dict[str, Any]]) -> None:
    with pytest.warns(UserWarning) as record:
        got = list(quorlex.order_pages(pages, config={"min_cut_threshold": 60.0}))
    assert [str(w.message) for w in record] == [
        "config is ignored by the 'auto' engine; only the 'reference' engine uses it"]
    assert got == [expected_ids(p) for p in pages]
    with _batch.process_pool(2) as pool, pytest.warns(UserWarning) as record:
        got = list(quorlex.order_pages(pages, engine="density", executor=pool, config={}))
    assert [str(w.message) for w in record] == [
        "config is ignored by the 'density' engine; only the 'reference' engine uses it"]
    assert got == [expected_ids(p, "density") for p in pages]
    with pytest.raises(TypeError, match="config has no field 'x'"):  # still checked
        next(quorlex.order_pages(pages, engine="density", config={"x": 1}))


def test_a_page_spelt_with_python_values_is_ordered_as_its_json_form(pages: list[dict[str, Any]]) -> None:
    # Tuples, NumPy numbers, SemanticLabel values and mappings other than dict take the checks of one
    # box at a time; they must give what the plain form gives.
    plain = [p for p in pages if len(p["boxes"]) > 3][:20]
    spelt = []
    for page in plain:
        boxes = [{**box, "bbox": tuple(np.float32(v) for v in box["bbox"]), "id": np.int64(k),
                  "label": quorlex.SemanticLabel.Vision if box["label"] == "Picture" else box["label"]}
                 for k, box in enumerate(page["boxes"])]
        spelt.append(MappingProxy({**page, "boxes": tuple(MappingProxy(box) for box in boxes)}))
    rounded = [{**p, "boxes": [{**b, "bbox": [float(np.float32(v)) for v in b["bbox"]], "id": k}
                               for k, b in enumerate(p["boxes"])]} for p in plain]
    assert list(quorlex.order_pages(spelt)) == list(quorlex.order_pages(rounded))


def test_ordering_leaves_the_pages_as_they_were(pages: list[dict[str, Any]]) -> None:
    # Unlike the readers, which normalise the pages they own, a batch reads the caller's pages only.
    before = copy.deepcopy(pages)
    list(quorlex.order_pages(pages))
    assert pages == before and all("id" not in b for b in pages[0]["boxes"][::3])
