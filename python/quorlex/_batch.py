"""Ordering many pages, in this process or through any executor."""

from __future__ import annotations

import contextlib
import inspect
import itertools
import multiprocessing
import os
import pickle
import warnings
from collections import deque
from collections.abc import Callable, Generator, Iterable, Iterator, Sequence
from concurrent.futures import Executor, Future, ProcessPoolExecutor
from typing import Any, TypeVar

__all__ = ["order_pages", "page_outcomes", "order_page", "ordered_map", "chunked", "process_pool"]

T = TypeVar("T")
R = TypeVar("R")

#: Batches up to this many pages are ordered in this process when no executor is given.
SMALL_BATCH = 2000
#: Pages per task sent to an executor when no chunk size is given.
DEFAULT_CHUNKSIZE = 64
#: Tasks kept in flight per worker, so the input is read ahead only this far.
TASKS_PER_WORKER = 4


def _page_size(page: dict[str, Any]) -> tuple[float, float] | None:
    width = page.get("width")
    height = page.get("height")
    return None if width is None or height is None else (width, height)


def _page_direction(page: dict[str, Any]) -> Any:
    """The page's own ``"direction"``, or ``None``."""
    return page.get("direction")


def _indices(bboxes: list[Any], labels: list[Any], size: Any, direction: Any, options: dict[str, Any]) -> list[int]:
    from ._order import order

    # A page's own direction is used unless the caller gave one.
    if direction is not None and "direction" not in options:
        options = {**options, "direction": direction}
    # order() converts the rows itself, naming the first bad value if there is one.
    result: list[int] = order(bboxes, labels, page=size, **options).tolist()
    return result


def order_page(page: dict[str, Any], options: dict[str, Any]) -> list[Any]:
    """The ids of one page's boxes in reading order; ``options`` go to :func:`quorlex.order`.

    ``page`` is a dict of the quorlex page format; a box without ``id``
    stands for its index and one without ``label`` is ``Regular``. The
    page is ``(width, height)`` when both are given, else the boxes' extent.
    The page's ``"direction"`` applies unless ``options`` give one.
    """
    boxes = page["boxes"]
    indices = _indices([box["bbox"] for box in boxes], [box.get("label", "Regular") for box in boxes],
                       _page_size(page), _page_direction(page), options)
    return [boxes[i].get("id", i) for i in indices]


def _order_local(pages: Sequence[dict[str, Any]], options: dict[str, Any]) -> list[Any]:
    # Each page's ids, or the exception that ordering it raised.
    results: list[Any] = []
    for page in pages:
        try:
            results.append(order_page(page, options))
        except Exception as exc:  # handed back to the caller, who raises it in order
            results.append(exc)
    return results


def _pack(pages: Sequence[dict[str, Any]]) -> bytes:
    """What a worker needs of a chunk of pages (boxes, labels, sizes), as one pickle.

    An opaque bytes object travels fast: Dask, for one, walks every nested
    list and dict of a task's arguments, which costs more than the ordering.
    Ids stay behind; the worker returns indices.
    """
    bboxes: list[Any] = []
    labels: list[Any] = []
    for page in pages:
        for box in page["boxes"]:
            bboxes.append(box["bbox"])
            labels.append(box.get("label", "Regular"))
    shape = [(len(page["boxes"]), _page_size(page), _page_direction(page)) for page in pages]
    return pickle.dumps((bboxes, labels, shape), protocol=pickle.HIGHEST_PROTOCOL)


def _order_packed(packed: bytes, options: dict[str, Any]) -> list[Any]:
    # In a worker: each page's indices in reading order, or its exception.
    bboxes, labels, shape = pickle.loads(packed)
    results: list[Any] = []
    start = 0
    for count, size, direction in shape:
        try:
            results.append(_indices(bboxes[start:start + count], labels[start:start + count], size, direction,
                                    options))
        except Exception as exc:  # handed back to the caller, who raises it in order
            results.append(exc)
        start += count
    return results


def chunked(items: Iterable[T], size: int) -> Iterator[list[T]]:
    iterator = iter(items)
    while chunk := list(itertools.islice(iterator, size)):
        yield chunk


def ordered_map(
    chunks: Iterable[T],
    local: Callable[[T], R],
    remote: Callable[[T], tuple[Callable[..., R], tuple[Any, ...]]],
    executor: Executor | None,
    window: int,
) -> Generator[tuple[T, R], None, None]:
    """Each chunk with its result, in input order.

    Without an executor a chunk's result is ``local(chunk)``, computed here.
    With one, ``remote(chunk)`` gives the function and arguments to submit;
    at most ``window`` chunks are in flight at a time, so a long input (a
    generator of pages, say) is read only as far ahead as the workers need.
    """
    if executor is None:
        for chunk in chunks:
            yield chunk, local(chunk)
        return
    pending: deque[tuple[T, Future[R]]] = deque()
    try:
        for chunk in chunks:
            function, args = remote(chunk)
            pending.append((chunk, executor.submit(function, *args)))
            if len(pending) >= window:
                done, future = pending.popleft()
                yield done, future.result()
        while pending:
            done, future = pending.popleft()
            yield done, future.result()
    finally:
        for _, future in pending:
            future.cancel()


def process_pool(
    max_workers: int | None = None,
    initializer: Callable[..., object] | None = None,
    initargs: tuple[Any, ...] = (),
) -> ProcessPoolExecutor:
    """A process pool whose workers start clean (forkserver where available).

    Forking a process that runs threads (a progress bar, a Dask client) can
    deadlock its children; a fork server avoids that at a small start-up cost.
    """
    context: multiprocessing.context.BaseContext
    if "forkserver" in multiprocessing.get_all_start_methods():
        context = multiprocessing.get_context("forkserver")
        # Workers fork from a server that has imported the package already.
        multiprocessing.get_context("forkserver").set_forkserver_preload(["quorlex._batch", "quorlex._cli"])
    else:
        context = multiprocessing.get_context("spawn")
    return ProcessPoolExecutor(max_workers, mp_context=context, initializer=initializer, initargs=initargs)


def order_pages(
    pages: Iterable[dict[str, Any]],
    *,
    engine: str | None = None,
    executor: Executor | None = None,
    chunksize: int | None = None,
    progress: bool = False,
    **options: Any,
) -> Generator[list[Any], None, None]:
    """Yield, for each page in input order, its box ids in reading order.

    Parameters
    ----------
    pages : iterable of dict
        Pages in the quorlex page format, as :func:`quorlex.load_pages`
        yields them: ``{"width": W, "height": H, "boxes": [{"id": ...,
        "bbox": [x1, y1, x2, y2], "label": ...}, ...]}``. A box without
        ``id`` stands for its index; a page without ``width``/``height`` is
        the extent of its boxes; a page's ``"direction"`` (``"ltr"``,
        ``"rtl"`` or ``"ttb"``) is used unless ``direction=`` is given. The
        iterable is consumed lazily.
    engine : str, optional
        Any engine that :func:`quorlex.order` accepts; by default, the
        default of :func:`quorlex.order`.
    executor : concurrent.futures.Executor, optional
        Where to order: any executor, for example a
        ``ProcessPoolExecutor`` or a Dask ``Client.get_executor()``. With
        ``None``, a batch of up to 2,000 pages is ordered in this process and
        a larger one in a process pool over the machine's CPUs (shut down at
        the end).
    chunksize : int, optional
        Pages per task sent to the executor (default 64).
    progress : bool
        Show a tqdm progress bar on stderr.
    **options
        Passed on to :func:`quorlex.order` for every page (``config``,
        ``label_map``, ``direction``, ...). They must pickle when an executor is used.
        ``config`` with an engine that ignores it gives one `UserWarning`
        naming the engine, when the first page is asked for.

    Yields
    ------
    list
        The page's box ids in reading order.

    Raises
    ------
    Exception
        What :func:`quorlex.order` raises for a bad page, with a note naming
        the page's index in the batch; pages before it have been yielded.

    Examples
    --------
    >>> pages = quorlex.load_pages("examples/pages/newspaper.jsonl")
    >>> for ids in quorlex.order_pages(pages, engine="density"):
    ...     print(ids)
    """
    if chunksize is not None and chunksize < 1:
        raise ValueError(f"chunksize must be at least 1, got {chunksize}")
    iterator = iter(pages)
    total = len(pages) if isinstance(pages, Sequence) else None
    own_pool: ProcessPoolExecutor | None = None
    if executor is None:
        head = list(itertools.islice(iterator, SMALL_BATCH + 1))
        iterator = itertools.chain(head, iterator)
        if len(head) > SMALL_BATCH and (os.cpu_count() or 1) > 1:
            own_pool = executor = process_pool()
    bar = None
    if progress:
        from tqdm import tqdm  # type: ignore[import-untyped, unused-ignore]

        bar = tqdm(total=total, unit="page", dynamic_ncols=True)
    if engine is not None:
        options["engine"] = engine
    if options.get("config") is not None:
        from ._order import CONFIG_ENGINES, ENGINES, as_config, config_ignored, order

        chosen = options.get("engine", inspect.signature(order).parameters["engine"].default)
        if isinstance(chosen, str) and chosen in ENGINES and chosen not in CONFIG_ENGINES:
            as_config(options.pop("config"))  # still checked; then left out, so no page warns again
            warnings.warn(config_ignored(chosen), UserWarning, stacklevel=2)
    outcomes = page_outcomes(iterator, executor, chunksize, options)
    try:
        with contextlib.closing(outcomes):
            for index, outcome in enumerate(outcomes):
                if isinstance(outcome, BaseException):
                    outcome.add_note(f"(page {index} of the batch)")
                    raise outcome
                if bar is not None:
                    bar.update()
                yield outcome
    finally:
        if bar is not None:
            bar.close()
        if own_pool is not None:
            own_pool.shutdown(cancel_futures=True)


def page_outcomes(
    pages: Iterable[dict[str, Any]],
    executor: Executor | None,
    chunksize: int | None,
    options: dict[str, Any],
) -> Generator[list[Any] | Exception, None, None]:
    """Each page's ids in reading order, or the exception ordering it raised, in input order.

    The machinery of :func:`order_pages`, for callers that go on past a bad
    page (the command line reports it and orders the rest). ``options``
    (``engine`` included) go to :func:`quorlex.order`.
    """
    workers = getattr(executor, "_max_workers", None) or os.cpu_count() or 1
    size = chunksize or (DEFAULT_CHUNKSIZE if executor is not None else 256)
    results = ordered_map(
        chunked(pages, size),
        lambda chunk: _order_local(chunk, options),
        lambda chunk: (_order_packed, (_pack(chunk), options)),
        executor,
        TASKS_PER_WORKER * workers,
    )
    with contextlib.closing(results):
        for chunk, outcomes in results:
            for page, outcome in zip(chunk, outcomes):
                if executor is not None and not isinstance(outcome, BaseException):
                    boxes = page["boxes"]  # indices came back; the ids stayed here
                    outcome = [boxes[i].get("id", i) for i in outcome]
                yield outcome
