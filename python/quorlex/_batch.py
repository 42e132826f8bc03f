"""Ordering many pages, in this process or through any executor."""

from __future__ import annotations

import contextlib
import itertools
import os
import warnings
from collections import deque
from collections.abc import Callable, Generator, Iterable, Iterator, Mapping, Sequence, Sized
from concurrent.futures import Executor, Future
from typing import TYPE_CHECKING, Any, TypeVar

from ._page import PageParts, page_parts

if TYPE_CHECKING:
    from ._pool import WorkerPool

__all__ = ["order_pages", "page_outcomes", "order_page", "ordered_map", "chunked", "process_pool", "WorkerPool"]

T = TypeVar("T")
R = TypeVar("R")

#: Pages per task sent to an executor when no chunk size is given.
DEFAULT_CHUNKSIZE = 64
#: Tasks kept in flight per worker, so the input is read ahead only this far.
TASKS_PER_WORKER = 4


def _indices(bboxes: Any, labels: list[Any], size: Any, direction: Any, options: dict[str, Any]) -> list[int]:
    from ._order import order

    # A page's own direction is used unless the caller gave one.
    if direction is not None and "direction" not in options:
        options = {**options, "direction": direction}
    result: list[int] = order(bboxes, labels, page=size, **options).tolist()
    return result


def _ordered_ids(parts: PageParts, options: dict[str, Any]) -> list[Any]:
    indices = _indices(parts.bboxes, parts.labels, parts.size, parts.direction, options)
    return [parts.ids[i] for i in indices]


def order_page(page: Mapping[str, Any], options: dict[str, Any]) -> list[Any]:
    """The ids of one page's boxes in reading order; ``options`` go to :func:`quorlex.order`.

    ``page`` is a dict of the quorlex page format, checked as the readers
    check a page (see :func:`quorlex._page.page_parts`); a box without
    ``id`` stands for its index and one without ``label`` is ``Regular``.
    The page is ``(width, height)`` when both are given, else the boxes'
    extent. The page's ``"direction"`` applies unless ``options`` give one.
    Boxes that nest (words in lines, see :mod:`quorlex._nested`) are read within their containers.
    """
    if page.get("nesting"):
        from ._nested import nested_order

        return nested_order(page, options)
    return _ordered_ids(page_parts(page), options)


class _Ordered(list[Any]):
    """The ids of a page ordered already, where it was checked: one whose boxes nest (words in
    lines, see :mod:`quorlex._nested`), whose containers are ordered in turn and do not travel."""


# A page of a batch once it is checked: its parts, its order, or why it cannot be ordered.
_Checked = PageParts | _Ordered | Exception


def _check(page: object, options: dict[str, Any]) -> _Checked:
    try:
        if isinstance(page, Mapping) and page.get("nesting"):
            from ._nested import nested_order

            return _Ordered(nested_order(page, options))
        return page_parts(page)
    except Exception as exc:  # a mapping of the caller's may raise anything; it is that page's error
        return exc


def _order_local(pages: Sequence[_Checked], options: dict[str, Any]) -> list[Any]:
    # Each page's ids, or the exception that ordering it raised.
    results: list[Any] = []
    for parts in pages:
        if isinstance(parts, (Exception, _Ordered)):
            results.append(parts if isinstance(parts, Exception) else list(parts))
            continue
        try:
            results.append(_ordered_ids(parts, options))
        except Exception as exc:  # handed back to the caller, who raises it in order
            results.append(exc)
    return results


def _pack(pages: Sequence[_Checked]) -> bytes:
    """What a worker needs of the good pages of a chunk (boxes, labels, sizes), as one pickle.

    An opaque bytes object travels fast: Dask, for one, walks every nested
    list and dict of a task's arguments, which costs more than the ordering.
    Ids stay behind; the worker returns indices.
    """
    import pickle

    import numpy as np

    good = [parts for parts in pages if isinstance(parts, PageParts)]
    bboxes = np.concatenate([parts.bboxes for parts in good]) if good else np.empty((0, 4))
    labels = [label for parts in good for label in parts.labels]
    shape = [(len(parts.ids), parts.size, parts.direction) for parts in good]
    return pickle.dumps((bboxes, labels, shape), protocol=pickle.HIGHEST_PROTOCOL)


def _order_packed(packed: bytes, options: dict[str, Any]) -> list[Any]:
    # In a worker: each page's indices in reading order, or its exception.
    import pickle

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
) -> WorkerPool:
    """A process pool whose workers start safely (forked, or from a fork server) and ignore Ctrl-C.

    The pool's code is in `quorlex._pool`, imported here: it loads
    `multiprocessing`, which a run that starts no workers does without.
    """
    from ._pool import start_pool

    return start_pool(max_workers, initializer, initargs)


def __getattr__(name: str) -> Any:
    if name == "WorkerPool":  # the pool's class, from where it is made (see process_pool)
        from ._pool import WorkerPool

        return WorkerPool
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def _in_batch(exc: Exception, index: int) -> Exception:
    """``exc`` of a page, as raised to the caller: its message starts with ``pages[index]: ``."""
    if type(exc) in (TypeError, ValueError, OverflowError):
        return type(exc)(f"pages[{index}]: {exc}")
    exc.add_note(f"(pages[{index}] of the batch)")
    return exc


def order_pages(
    pages: Iterable[Mapping[str, Any]],
    *,
    engine: str | None = None,
    jobs: int | None = None,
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
    jobs : int, optional
        With 2 or more, the pages are ordered in a process pool of that many
        workers, started for this batch and shut down at its end. The
        workers import the caller's main module, so a script file that uses
        this must keep its own work under ``if __name__ == "__main__":`` (a
        script read from standard input or given with ``-c`` is not imported). With
        ``None`` or 1 (and no executor) everything runs in this process.
    executor : concurrent.futures.Executor, optional
        Where to order: any executor, for example a
        ``ProcessPoolExecutor`` or a Dask ``Client.get_executor()``. Not
        together with ``jobs``.
    chunksize : int, optional
        Pages per task sent to the executor (default 64).
    progress : bool
        Show a tqdm progress bar on stderr (with a total and the time left
        when ``pages`` has a length).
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
    TypeError, ValueError
        At the call, for arguments that are wrong (``pages`` not an
        iterable). While iterating, for a bad page: what the check of the
        page says, in the words and by the rules of the layout file readers
        (a missing ``"boxes"``, a coordinate that is not finite as a 32-bit
        float, a duplicate id, ...: ``"problem (field)"``), or what
        :func:`quorlex.order` says (an unknown label name), after
        ``pages[K]: ``, K being the page's index in the batch; pages before
        it have been yielded.

    Examples
    --------
    >>> pages = quorlex.load_pages("examples/pages/newspaper.jsonl")
    >>> for ids in quorlex.order_pages(pages, engine="density"):
    ...     print(ids)
    """
    if isinstance(pages, (str, bytes, Mapping)) or not isinstance(pages, Iterable):
        one_page = " (for one page, pass [page])" if isinstance(pages, Mapping) else ""
        raise TypeError(f"pages must be an iterable of pages (dicts), not {type(pages).__name__}{one_page}")
    if chunksize is not None and chunksize < 1:
        raise ValueError(f"chunksize must be at least 1, got {chunksize}")
    if jobs is not None:
        if isinstance(jobs, bool) or not isinstance(jobs, int):
            raise TypeError(f"jobs must be an int, not {type(jobs).__name__}")
        if jobs < 1:
            raise ValueError(f"jobs must be at least 1, got {jobs}")
        if executor is not None:
            raise ValueError("give jobs or executor, not both")
    if engine is not None:
        options["engine"] = engine
    if options.get("config") is not None:
        import inspect

        from ._order import CONFIG_ENGINES, ENGINES, as_config, config_ignored, order

        chosen = options.get("engine", inspect.signature(order).parameters["engine"].default)
        if isinstance(chosen, str) and chosen in ENGINES and chosen not in CONFIG_ENGINES:
            as_config(options.pop("config"))  # still checked; then left out, so no page warns again
            warnings.warn(config_ignored(chosen), UserWarning, stacklevel=2)
    return _order_pages(pages, jobs, executor, chunksize, progress, options)


def _order_pages(
    pages: Iterable[Mapping[str, Any]],
    jobs: int | None,
    executor: Executor | None,
    chunksize: int | None,
    progress: bool,
    options: dict[str, Any],
) -> Generator[list[Any], None, None]:
    total = len(pages) if isinstance(pages, Sized) else None
    own_pool: WorkerPool | None = None
    if jobs is not None and jobs > 1:
        own_pool = executor = process_pool(jobs)
    bar = None
    if progress:
        from tqdm import tqdm  # type: ignore[import-untyped, unused-ignore]

        bar = tqdm(total=total, unit="page", dynamic_ncols=True)
    outcomes = page_outcomes(pages, executor, chunksize, options)
    try:
        with contextlib.closing(outcomes):
            for index, outcome in enumerate(outcomes):
                if isinstance(outcome, BaseException):
                    raise _in_batch(outcome, index)
                if bar is not None:
                    bar.update()
                yield outcome
    finally:
        if bar is not None:
            bar.close()
        if own_pool is not None:
            own_pool.shutdown(cancel_futures=True)


def page_outcomes(
    pages: Iterable[Mapping[str, Any]],
    executor: Executor | None,
    chunksize: int | None,
    options: dict[str, Any],
) -> Generator[list[Any] | Exception, None, None]:
    """Each page's ids in reading order, or the exception ordering it raised, in input order.

    The machinery of :func:`order_pages`, for callers that go on past a bad
    page (the command line reports it and orders the rest). ``options``
    (``engine`` included) go to :func:`quorlex.order`. Each page is
    checked here, as the readers check a page, so a bad page fails in turn
    and only good pages travel to the executor.
    """
    # The read-ahead is sized by the pool's workers; another executor's are not known: the machine's cores.
    workers = os.cpu_count() or 1
    if executor is not None:
        from ._pool import WorkerPool

        if isinstance(executor, WorkerPool):
            workers = executor.workers
    size = chunksize or (DEFAULT_CHUNKSIZE if executor is not None else 256)
    results = ordered_map(
        chunked((_check(page, options) for page in pages), size),
        lambda chunk: _order_local(chunk, options),
        lambda chunk: (_order_packed, (_pack(chunk), options)),
        executor,
        TASKS_PER_WORKER * workers,
    )
    with contextlib.closing(results):
        for chunk, outcomes in results:
            if executor is None:
                yield from outcomes
                continue
            # The worker ordered the good pages only, and returned indices; the ids stayed here.
            done = iter(outcomes)
            for parts in chunk:
                if not isinstance(parts, PageParts):
                    yield parts if isinstance(parts, Exception) else list(parts)
                    continue
                outcome = next(done)
                yield outcome if isinstance(outcome, Exception) else [parts.ids[i] for i in outcome]
