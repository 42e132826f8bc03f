"""Process pools whose workers start safely and leave Ctrl-C to the process that started them.

`quorlex._batch.process_pool` (``order_pages(jobs=...)``, ``quorlex order``
and ``quorlex text`` with workers) starts its pools here. This module loads
`multiprocessing` and the process pool of `concurrent.futures`, which a run
that starts no workers does without, so it is imported only then.
"""

from __future__ import annotations

import contextlib
import multiprocessing
import os
import signal
import sys
import threading
from collections.abc import Callable, Iterator
from concurrent.futures import Future, ProcessPoolExecutor
from typing import Any, TypeVar

__all__ = ["WorkerPool", "forking_is_safe", "start_pool"]

R = TypeVar("R")


# Ctrl-C on a terminal reaches the whole process group: the parent stops the
# batch and shuts the pool down, so the pool's processes have nothing to
# report and must not print a KeyboardInterrupt traceback each. A worker
# ignores SIGINT, and every process of the pool (the fork server, each worker)
# is started with SIGINT blocked, so that none takes it while it is starting.


def _start_worker(initializer: Callable[..., object] | None, initargs: tuple[Any, ...]) -> None:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    if initializer is not None:
        initializer(*initargs)


@contextlib.contextmanager
def _interrupt_deferred() -> Iterator[None]:
    """Ctrl-C held back while the pool starts processes, and raised once they are started.

    SIGINT is blocked in this thread, so that the processes started meanwhile
    inherit it blocked. Another thread of this process (a BLAS worker, say)
    may still take the signal, so the main thread's handler only notes it
    meanwhile: a KeyboardInterrupt in the middle of starting a worker would
    leave that worker half started, unknown to the pool, and failing noisily
    once this process has gone.
    """
    noted: list[int] = []
    swap = (threading.current_thread() is threading.main_thread()
            and signal.getsignal(signal.SIGINT) is signal.default_int_handler)
    if swap:
        signal.signal(signal.SIGINT, lambda signum, frame: noted.append(signum))
    previous = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT}) if hasattr(signal, "pthread_sigmask") else None
    try:
        yield
    finally:
        if previous is not None:
            signal.pthread_sigmask(signal.SIG_SETMASK, previous)
        if swap:
            signal.signal(signal.SIGINT, signal.default_int_handler)
    if noted:
        raise KeyboardInterrupt


@contextlib.contextmanager
def _main_without_pseudo_file() -> Iterator[None]:
    """The caller's main module shown to the processes started meanwhile as having no file, if its file is
    a pseudo-file.

    A process of the pool runs the main module of the process that starts it
    again, found by its module name or else by its ``__file__``. A script
    read from standard input (``python - < script.py``) has the file name
    ``<stdin>``, which no process can read, so every worker would fail to
    start. Such a main module holds nothing a worker needs (the tasks are
    functions of this package), so while the workers start its ``__file__``
    is taken away, as an interactive session has none, and then put back.
    """
    main = sys.modules.get("__main__")
    path = getattr(main, "__file__", None)
    if (main is None or getattr(main, "__spec__", None) is not None or not isinstance(path, str)
            or not (path.startswith("<") and path.endswith(">"))):
        yield
        return
    del main.__file__
    try:
        yield
    finally:
        main.__file__ = path


class WorkerPool(ProcessPoolExecutor):
    """A process pool that starts its processes (on demand, in ``submit``) with Ctrl-C deferred.

    Attributes
    ----------
    workers : int
        How many processes the pool runs at most.
    """

    def __init__(self, max_workers: int | None = None, **kwargs: Any) -> None:
        super().__init__(max_workers, **kwargs)
        self.workers = max_workers or os.cpu_count() or 1

    def submit(self, fn: Callable[..., R], /, *args: Any, **kwargs: Any) -> Future[R]:
        with _interrupt_deferred(), _main_without_pseudo_file():
            return super().submit(fn, *args, **kwargs)


def forking_is_safe() -> bool:
    """Whether workers can be forked from this process as it is now: on Linux, with one thread running.

    A forked worker starts at once with everything this process has
    imported (the package, PDFium), where a fork server or a spawned
    process imports it all again. But a thread of this process (a progress
    bar's, a Dask client's, a BLAS pool's) may hold a lock at the moment of
    the fork, which the worker would wait on forever; so every thread of the
    process counts, not only Python's. Elsewhere (macOS, whose system
    libraries are not safe to fork) there is no such choice.
    """
    if not sys.platform.startswith("linux") or "fork" not in multiprocessing.get_all_start_methods():
        return False
    try:
        return len(os.listdir("/proc/self/task")) == 1
    except OSError:
        return False


def start_pool(
    max_workers: int | None = None,
    initializer: Callable[..., object] | None = None,
    initargs: tuple[Any, ...] = (),
) -> WorkerPool:
    """A process pool whose workers start safely and ignore Ctrl-C.

    When this process runs a single thread (`forking_is_safe`), the workers
    are forked from it at once, here, and start with what it has imported.
    Otherwise they come from a fork server (where available) or are
    spawned: forking a process that runs threads can deadlock its children.
    A server or a spawned worker imports the package again, and the
    caller's main module, as spawned processes do (a script read from
    standard input, which has no file to import, is left out).
    """
    if forking_is_safe():
        method = "fork"
    else:
        method = "forkserver" if "forkserver" in multiprocessing.get_all_start_methods() else "spawn"
    context = multiprocessing.get_context(method)
    if method == "forkserver":
        # Workers fork from a server that has imported the package already.
        context.set_forkserver_preload(["quorlex._batch", "quorlex._pool", "quorlex._cli"])
    # Ctrl-C is held back while processes start: the workers, and for a pool that does not fork, the
    # resource tracker that its queues start.
    with _interrupt_deferred(), _main_without_pseudo_file():
        pool = WorkerPool(max_workers, mp_context=context, initializer=_start_worker, initargs=(initializer, initargs))
        if method == "fork":
            # A pool forks all its workers at its first task: that is now, while no thread runs here
            # yet (the pool's own starts with that task).
            pool.submit(os.getpid)
        elif method == "forkserver":
            # The server starts now and imports the package while the caller gets its first tasks
            # ready (the first worker would otherwise wait for both, one after the other).
            from multiprocessing import forkserver as server

            server.ensure_running()
    return pool
