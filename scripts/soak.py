"""Soak and leak run of the module's entry points.

    python scripts/soak.py [--calls 100000] [--threads 4]

Several worker threads make a mix of good and bad calls of every entry
point (the three ordering functions, the constructors, attribute reads and
writes, labels, reset_log_cache) while another thread keeps reconfiguring
`logging` (levels, handlers, a handler that raises) and calls
reset_log_cache(). Good calls must return the order computed up front on
one thread; bad calls must raise their documented exception.

A warm-up round with the same mix comes first, so that lazily created
objects, caches and allocator pools are in place. Then the script prints
resident memory, tracemalloc totals and the reference counts of the shared
objects (labels, classes, loggers, the elements and configurations reused by
every call) before and after the measured round, and exits non-zero when
any of them grew past its allowance or any call misbehaved.
"""

import argparse
import gc
import logging
import os
import random
import sys
import threading
import tracemalloc

import _quorlex_core as q

L = q.SemanticLabel
LABELS = [L.CrossLayout, L.HorizontalTitle, L.VerticalTitle, L.Vision, L.Regular]
LOGGER_NAMES = ["quorlexy", "quorlexy.paper", "quorlexy.pelorin"]
LOGGERS = [logging.getLogger(name) for name in LOGGER_NAMES]
ORDER_FUNCTIONS = [q.compute_order, q.compute_order_paper, q.compute_order_pelorin]
PAGE = (0, 0, 612, 792)

# Resident memory may move a little with the allocator's pools; a leak of a
# few hundred bytes per call over the measured round goes far past this.
RSS_ALLOWANCE = 8 * 1024 * 1024
TRACED_ALLOWANCE = 64 * 1024


class Planned(Exception):
    """Raised on purpose by the bad arguments below."""


class RaisingFloat:
    def __float__(self):
        raise Planned("float")


class RaisingLen:
    def __getitem__(self, i):
        raise Planned("item")

    def __len__(self):
        raise Planned("len")


class LyingLen(list):
    def __len__(self):
        return 2**60


class RaisingHandler(logging.Handler):
    def emit(self, record):
        raise Planned("handler")

    def handleError(self, record):
        raise


class CountingHandler(logging.Handler):
    def __init__(self):
        super().__init__()
        self.count = 0

    def emit(self, record):
        record.getMessage()
        self.count += 1


def make_pages(rng):
    """Pages of real elements: a two-column page with a title, a figure and
    a spanning box, a random page, and a page of non-finite coordinates."""
    pages = []
    column = [q.Element(10 + i, 72, 120 + 40 * i, 296, 150 + 40 * i, L.Regular) for i in range(12)]
    column += [q.Element(30 + i, 316, 120 + 40 * i, 540, 150 + 40 * i, L.Regular) for i in range(12)]
    column += [q.Element(1, 72, 60, 540, 96, L.HorizontalTitle), q.Element(2, 72, 600, 540, 700, L.Vision),
               q.Element(3, 60, 130, 560, 200, L.Regular)]
    pages.append(column)
    random_page = []
    for i in range(30):
        x, y = rng.uniform(0, 500), rng.uniform(0, 700)
        random_page.append(q.Element(i, x, y, x + rng.uniform(5, 200), y + rng.uniform(5, 60), rng.choice(LABELS)))
    pages.append(random_page)
    nan, inf = float("nan"), float("inf")
    pages.append([q.Element(i, v, 0, 10, v, L.Regular) for i, v in enumerate([nan, inf, -inf, 0.0, -0.0, 1e39])])
    return pages


def bad_calls(page, config):
    """(function, args, kwargs, expected exception type) of calls that fail."""
    first = ORDER_FUNCTIONS[0]
    return [
        (first, ("abc", PAGE), {}, TypeError),
        (first, (5, PAGE), {}, TypeError),
        (first, ([page[0], 5], PAGE), {}, TypeError),
        (first, (page, [0, 0, 1, 1]), {}, TypeError),
        (first, (page, (0, 0, 1)), {}, ValueError),
        (first, (page, (0, 0, RaisingFloat(), 1)), {}, Planned),
        (first, (page, PAGE, {}), {}, TypeError),
        (first, (RaisingLen(), PAGE), {}, Planned),
        (first, (page,), {}, TypeError),
        (first, (page, PAGE), {"foo": 1}, TypeError),
        (q.compute_order_pelorin, (page, PAGE, config, 1), {}, TypeError),
        (q.Element, (-1, 0, 0, 1, 1, L.Regular), {}, OverflowError),
        (q.Element, (1, "a", 0, 1, 1, L.Regular), {}, TypeError),
        (q.Element, (1, 0, 0, 1, 1, 4), {}, TypeError),
        (q.Element, (1, 0, 0, 1, 1), {}, TypeError),
        (q.XYCutConfig, (None,), {}, TypeError),
        (q.XYCutConfig, (), {"x": 1}, TypeError),
        (setattr, (config, "min_cut_threshold", "x"), {}, TypeError),
        (delattr, (config, "same_row_tolerance"), {}, AttributeError),
        (setattr, (page[0], "x1", 1.0), {}, AttributeError),
        (q.SemanticLabel, (), {}, TypeError),
        (q.reset_log_cache, (1,), {}, TypeError),
    ]


class Soak:
    def __init__(self, threads, seed):
        self.threads = threads
        self.rng = random.Random(seed)
        self.pages = make_pages(self.rng)
        self.config = q.XYCutConfig(12, 0.5, 8)
        self.lying = LyingLen(self.pages[0])
        # The orders computed up front, on this thread alone.
        self.expected = {(fn, i): fn(page, PAGE, self.config) for fn in ORDER_FUNCTIONS
                         for i, page in enumerate(self.pages)}
        self.bad = [call for page in self.pages for call in bad_calls(page, self.config)]
        self.failures = []
        self.unraisable = 0
        self.calls_done = 0
        self.lock = threading.Lock()
        self.counting = CountingHandler()

    def fail(self, text):
        with self.lock:
            if len(self.failures) < 20:
                self.failures.append(text)

    def one_call(self, rng):
        kind = rng.randrange(10)
        if kind < 5:
            fn = rng.choice(ORDER_FUNCTIONS)
            i = rng.randrange(len(self.pages))
            got = fn(self.pages[i], PAGE, self.config) if rng.random() < 0.8 else fn(
                elements=tuple(self.pages[i]), page_bounds=PAGE, config=self.config)
            if got != self.expected[(fn, i)]:
                self.fail(f"{fn.__name__} on page {i}: {got} != {self.expected[(fn, i)]}")
        elif kind < 8:
            fn, args, kwargs, expected = rng.choice(self.bad)
            try:
                fn(*args, **kwargs)
            except expected:
                pass
            except BaseException as e:  # noqa: BLE001 - reported, not swallowed
                self.fail(f"{getattr(fn, '__name__', fn)}{args!r}: {type(e).__name__}: {e} (expected {expected.__name__})")
            else:
                self.fail(f"{getattr(fn, '__name__', fn)}{args!r} raised nothing (expected {expected.__name__})")
        elif kind == 8:
            e = q.Element(rng.randrange(2**64), rng.uniform(-1e3, 1e3), 0.5, float("nan"), 1e40, rng.choice(LABELS))
            if e.label not in LABELS or int(e.label) != LABELS.index(e.label):
                self.fail(f"label {e.label!r}")
            cfg = q.XYCutConfig(same_row_tolerance=rng.uniform(1, 20))
            cfg.min_cut_threshold = rng.uniform(0, 30)
            (cfg.min_cut_threshold, cfg.histogram_resolution_scale, cfg.same_row_tolerance, repr(e.label))
            # An absurd length hint must neither crash nor reserve memory.
            q.compute_order_pelorin(self.lying, PAGE)
        else:
            q.reset_log_cache()

    def worker(self, calls, seed):
        rng = random.Random(seed)
        for _ in range(calls):
            self.one_call(rng)
        with self.lock:
            self.calls_done += calls

    def reconfigure(self, stop, seed):
        rng = random.Random(seed)
        handlers = [self.counting, RaisingHandler(), logging.NullHandler()]
        while not stop.is_set():
            lg = rng.choice(LOGGERS)
            lg.setLevel(rng.choice([logging.NOTSET, logging.DEBUG, logging.INFO, logging.WARNING, logging.CRITICAL]))
            h = rng.choice(handlers)
            if h in lg.handlers:
                lg.removeHandler(h)
            elif rng.random() < (0.1 if isinstance(h, RaisingHandler) else 0.5):
                lg.addHandler(h)
            if rng.random() < 0.5:
                q.reset_log_cache()
            stop.wait(0.0005)
        for lg in LOGGERS:
            for h in list(lg.handlers):
                lg.removeHandler(h)
            lg.setLevel(logging.NOTSET)

    def round(self, calls):
        stop = threading.Event()
        per_thread = calls // self.threads
        workers = [threading.Thread(target=self.worker, args=(per_thread, self.rng.random())) for _ in range(self.threads)]
        logging_thread = threading.Thread(target=self.reconfigure, args=(stop, self.rng.random()))
        logging_thread.start()
        for t in workers:
            t.start()
        for t in workers:
            t.join()
        stop.set()
        logging_thread.join()
        q.reset_log_cache()
        gc.collect()


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def shared_objects(soak):
    objects = {f"label {label!r}": label for label in LABELS}
    objects.update({f"logger {lg.name}": lg for lg in LOGGERS})
    objects.update({"class Element": q.Element, "class XYCutConfig": q.XYCutConfig,
                    "class SemanticLabel": q.SemanticLabel, "shared XYCutConfig": soak.config,
                    "first element": soak.pages[0][0], "last element": soak.pages[-1][-1]})
    return objects


def measure(soak):
    gc.collect()
    traced, _peak = tracemalloc.get_traced_memory()
    refs = {name: sys.getrefcount(obj) for name, obj in shared_objects(soak).items()}
    return {"rss": rss_bytes(), "traced": traced, "refs": refs}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=100_000, help="calls in the measured round")
    parser.add_argument("--threads", type=int, default=4, help="worker threads")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    # The raising handler's exceptions, reported by the bridge: counted, and
    # their types kept, without growing with the number of calls.
    unraisable = {"count": 0, "types": set()}

    def hook(info):
        unraisable["count"] += 1
        unraisable["types"].add(type(info.exc_value))

    sys.unraisablehook = hook
    for lg in LOGGERS:
        lg.propagate = False
    tracemalloc.start()
    soak = Soak(args.threads, args.seed)
    soak.round(max(args.calls // 10, 1000))  # warm-up
    start = measure(soak)
    soak.round(args.calls)
    end = measure(soak)
    tracemalloc.stop()

    print(f"soak: {soak.calls_done} calls on {args.threads} threads (warm-up included), logging reconfigured alongside")
    print(f"  log records handled: {soak.counting.count}, handler exceptions reported: {unraisable['count']}")
    print(f"  resident memory:  {start['rss'] / 2**20:9.2f} MiB -> {end['rss'] / 2**20:9.2f} MiB")
    print(f"  tracemalloc:      {start['traced'] / 2**10:9.1f} KiB -> {end['traced'] / 2**10:9.1f} KiB")
    for name, before in start["refs"].items():
        print(f"  refcount {name:<40} {before:6d} -> {end['refs'][name]:6d}")

    problems = list(soak.failures)
    problems += [f"unexpected unraisable {t.__name__}" for t in unraisable["types"] if t is not Planned]
    if end["rss"] - start["rss"] > RSS_ALLOWANCE:
        problems.append(f"resident memory grew by {(end['rss'] - start['rss']) / 2**20:.2f} MiB")
    if end["traced"] - start["traced"] > TRACED_ALLOWANCE:
        problems.append(f"traced Python memory grew by {(end['traced'] - start['traced']) / 2**10:.1f} KiB")
    for name, before in start["refs"].items():
        if end["refs"][name] > before:
            problems.append(f"reference count of {name} grew from {before} to {end['refs'][name]}")
    for text in problems:
        print(f"FAIL: {text}", file=sys.stderr)
    if not problems:
        print("soak: no failed call, nothing grew")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
