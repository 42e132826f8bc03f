"""order_pages: the same orders in this process, in a process pool and on a Dask cluster."""

from typing import Any
from concurrent.futures import ProcessPoolExecutor
from collections.abc import Iterator
import itertools
import random
from concurrent.futures import ThreadPoolExecutor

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


def test_large_batch_without_executor_uses_a_pool_of_its_own(
    pages: list[dict[str, Any]],
    monkeypatch: pytest.MonkeyPatch,
) -> None:
    made: list[ProcessPoolExecutor] = []
    real_pool = _batch.process_pool

    def recording_pool(*args: Any, **kwargs: Any) -> ProcessPoolExecutor:
        made.append(real_pool(*args, **kwargs))
        return made[-1]

    monkeypatch.setattr(_batch, "process_pool", recording_pool)
    monkeypatch.setattr(_batch, "SMALL_BATCH", 50)
    assert list(quorlex.order_pages(pages)) == [expected_ids(p) for p in pages]
    assert len(made) == 1
    with pytest.raises(RuntimeError):  # shut down when the batch ended
        made[0].submit(int)
    assert list(quorlex.order_pages(pages[:50])) == [expected_ids(p) for p in pages[:50]]
    assert len(made) == 1


def test_input_is_read_only_as_far_as_the_workers_need() -> None:
    consumed = itertools.count()
    rng = random.Random(1)
    page = random_page(rng, 10)

    def endless() -> Iterator[dict[str, Any]]:
        while True:
            next(consumed)
            yield page

    with ThreadPoolExecutor(2) as pool:
        results = quorlex.order_pages(endless(), executor=pool, chunksize=10)
        first = list(itertools.islice(results, 25))
        results.close()
    assert first == [expected_ids(page)] * 25
    read = next(consumed)
    assert read <= 25 + _batch.TASKS_PER_WORKER * 2 * 10 + 10


@pytest.mark.parametrize("executor", [None, "threads"])
@pytest.mark.parametrize("bad_box, error, message", [
    ({"bbox": [0, 0, 1, 1], "label": "no-such-label"}, ValueError, "no-such-label"),
    ({"bbox": [0, 0, 1, "2"]}, TypeError, r"boxes\[1\]\[3\] is not a real number: '2'"),
    ({"bbox": [0, 0, 1]}, ValueError, r"boxes\[1\] has 3 values, expected 4"),
])
def test_bad_page_raises_after_the_good_ones(
    executor: str | None, bad_box: dict[str, Any], error: type[Exception], message: str
) -> None:
    good = {"boxes": [{"bbox": [0, 0, 1, 1]}]}
    bad = {"boxes": [{"bbox": [0, 0, 1, 1]}, bad_box]}
    got = []
    with ThreadPoolExecutor(2) as pool:
        with pytest.raises(error, match=message) as raised:
            for ids in quorlex.order_pages([good, good, bad, good], executor=pool if executor else None, chunksize=1):
                got.append(ids)
    assert got == [[0], [0]]
    assert "(page 2 of the batch)" in raised.value.__notes__


def test_bad_chunksize() -> None:
    with pytest.raises(ValueError, match="chunksize must be at least 1, got 0"):
        list(quorlex.order_pages([], chunksize=0))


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
    assert len(list(quorlex.order_pages(pages[:20], progress=True))) == 20
    err = capsys.readouterr().err
    assert "20/20" in err and "page" in err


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
