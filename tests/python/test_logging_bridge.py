"""Records emitted by the native code reach Python logging."""

import logging
from collections.abc import Iterator
from typing import Any

import numpy as np
import pytest

import _quorlex_core as q
import quorlex
from conftest import ListHandler, reset_caches

L = q.SemanticLabel


def two_boxes() -> list[q.Element]:
    return [q.Element(1, 0, 0, 100, 100, L.Regular), q.Element(2, 0, 200, 100, 300, L.Regular)]


def test_records_carry_name_level_path_line_and_no_function(captured: list[logging.LogRecord]) -> None:
    assert q.compute_order(two_boxes(), (0, 0, 200, 400)) == [1, 2]
    got: list[tuple[object, ...]] = [(r.name, r.levelno, r.pathname, r.lineno, r.funcName, r.getMessage()) for r in captured]
    assert got == [
        ("quorlexy", 10, "src/lib.cpp", 219, None, "compute_order (paper): 2 elements"),
        ("quorlexy.paper", 10, "src/paper/quorlex/src/core.cpp", 164, None,
         "[XYCut] Horizontal cut at y=150, splitting 2 elements"),
        ("quorlexy.paper", 10, "src/paper/quorlex/src/core.cpp", 171, None,
         "  Top: 1 elements, Bottom: 1 elements"),
    ]
    assert all(r.args == () for r in captured)


def test_warn_record_of_the_reference_engine(captured: list[logging.LogRecord]) -> None:
    assert q.compute_order_paper([q.Element(7, 0, 0, 1, 1, L.Regular)], (0, 0, 0, 0)) == []
    assert [(r.name, r.levelno, r.levelname, r.lineno, r.getMessage()) for r in captured] == [
        ("quorlexy", 10, "DEBUG", 231, "compute_order_paper: 1 elements"),
        ("quorlexy.paper", 30, "WARNING", 63, "Invalid page dimensions (0, 0)"),
    ]


def test_density_records_go_to_their_own_logger(captured: list[logging.LogRecord]) -> None:
    q.compute_order_pelorin(two_boxes(), (0, 0, 1, 1))
    assert captured[0].getMessage() == "compute_order_pelorin: 2 elements"
    assert captured[0].lineno == 242
    rest = captured[1:]
    assert rest and all(r.name == "quorlexy.pelorin" for r in rest)
    assert all(r.pathname == "src/pelorin/quorlex_sorter/src/lib.cpp" for r in rest)
    assert rest[0].getMessage() == "[sort] 2 elements (beta=2, density_threshold=0.9)"


class CallCounter:
    """Counts getLogger and isEnabledFor calls that reach Python."""

    def __init__(self, monkeypatch: pytest.MonkeyPatch) -> None:
        self.get_logger: list[str | None] = []
        self.is_enabled_for: list[tuple[str | None, int]] = []
        real_get_logger = logging.getLogger

        def get_logger(name: str | None = None) -> logging.Logger:
            self.get_logger.append(name)
            logger = real_get_logger(name)
            if "isEnabledFor" not in vars(logger):
                real_is_enabled_for = logger.isEnabledFor

                def is_enabled_for(level: int, _name: str | None = name) -> bool:
                    self.is_enabled_for.append((_name, level))
                    return real_is_enabled_for(level)

                monkeypatch.setattr(logger, "isEnabledFor", is_enabled_for, raising=False)
            return logger

        monkeypatch.setattr(logging, "getLogger", get_logger)


def test_dropped_records_are_probed_once_then_cost_no_python_call(clean_logging: None, monkeypatch: pytest.MonkeyPatch) -> None:
    # Unconfigured loggers: effective level WARNING from the root.
    monkeypatch.setattr(logging.getLogger(), "level", logging.WARNING)
    calls = CallCounter(monkeypatch)
    q.compute_order(two_boxes(), (0, 0, 200, 400))
    assert calls.get_logger == ["quorlexy", "quorlexy.paper"]
    paper = [level for name, level in calls.is_enabled_for if name == "quorlexy.paper"]
    assert paper == [10, 5, 10, 20, 30]
    calls.get_logger.clear()
    calls.is_enabled_for.clear()
    for _ in range(3):
        q.compute_order(two_boxes(), (0, 0, 200, 400))
    assert calls.get_logger == [] and calls.is_enabled_for == []


def test_more_verbose_logger_is_seen_after_reset_less_verbose_at_once(clean_logging: None) -> None:
    handler = ListHandler()
    top = logging.getLogger("quorlexy")
    top.addHandler(handler)
    top.setLevel(logging.WARNING)
    q.compute_order(two_boxes(), (0, 0, 200, 400))
    assert handler.records == []

    top.setLevel(logging.DEBUG)
    q.compute_order(two_boxes(), (0, 0, 200, 400))
    assert handler.records == []  # the cached WARNING limit still holds
    q.reset_log_cache()
    q.compute_order(two_boxes(), (0, 0, 200, 400))
    assert [r.getMessage() for r in handler.records][0] == "compute_order (paper): 2 elements"

    handler.records.clear()
    top.setLevel(logging.ERROR)
    q.compute_order(two_boxes(), (0, 0, 200, 400))
    assert handler.records == []


def test_trace_is_never_delivered_and_probe_caches_the_lowest_level(clean_logging: None) -> None:
    handler = ListHandler()
    top = logging.getLogger("quorlexy")
    top.addHandler(handler)
    top.setLevel(1)
    q.compute_order(two_boxes(), (0, 0, 200, 400))
    q.compute_order(two_boxes(), (0, 0, 200, 400))
    assert handler.records and {r.levelno for r in handler.records} == {10}


def test_raising_filter_does_not_change_the_order(captured: list[logging.LogRecord], monkeypatch: pytest.MonkeyPatch) -> None:
    unraisable: list[Any] = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: unraisable.append(u))

    def bad_filter(record: logging.LogRecord) -> bool:
        raise RuntimeError("filter failed")

    logging.getLogger("quorlexy").addFilter(bad_filter)
    logging.getLogger("quorlexy.paper").addFilter(bad_filter)
    elements = two_boxes()
    assert q.compute_order(elements, (0, 0, 200, 400)) == [1, 2]
    assert q.compute_order_pelorin(elements, (0, 0, 200, 400)) == [1, 2]
    assert unraisable and all(isinstance(u.exc_value, RuntimeError) for u in unraisable)
    logging.getLogger("quorlexy").removeFilter(bad_filter)
    logging.getLogger("quorlexy.paper").removeFilter(bad_filter)


def test_exception_in_getlogger_is_reported_and_not_cached(clean_logging: None, monkeypatch: pytest.MonkeyPatch) -> None:
    unraisable: list[Any] = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: unraisable.append(u))
    real_get_logger = logging.getLogger
    failing = {"on": True}

    def get_logger(name: str | None = None) -> logging.Logger:
        if failing["on"]:
            raise LookupError("no logger today")
        return real_get_logger(name)

    monkeypatch.setattr(logging, "getLogger", get_logger)
    assert q.compute_order(two_boxes(), (0, 0, 200, 400)) == [1, 2]
    assert unraisable and isinstance(unraisable[0].exc_value, LookupError)
    failing["on"] = False
    handler = ListHandler()
    real_get_logger("quorlexy").addHandler(handler)
    real_get_logger("quorlexy").setLevel(logging.DEBUG)
    q.compute_order(two_boxes(), (0, 0, 200, 400))
    assert handler.records[0].getMessage() == "compute_order (paper): 2 elements"
    real_get_logger("quorlexy").removeHandler(handler)


@pytest.fixture
def auto_records(clean_logging: None) -> Iterator[list[logging.LogRecord]]:
    handler = ListHandler()
    logger = logging.getLogger("quorlex.auto")
    saved = (logger.level, logger.propagate)
    logger.addHandler(handler)
    logger.setLevel(logging.DEBUG)
    logger.propagate = False
    reset_caches()
    yield handler.records
    logger.removeHandler(handler)
    logger.setLevel(saved[0])
    logger.propagate = saved[1]
    reset_caches()


def test_automatic_ordering_writes_its_decisions_at_debug(auto_records: list[logging.LogRecord]) -> None:
    # two columns of three lines each, then a table of two rows of cells
    lines = [[50.0 + 260 * c, 100.0 + 14 * r, 290.0 + 260 * c, 110.0 + 14 * r] for c in range(2) for r in range(3)]
    assert quorlex.order(np.array(lines), page=(0, 0, 600, 800)).tolist() == [0, 1, 2, 3, 4, 5]
    cells = [[50.0 + 100 * c, 400.0 + 30 * r, 140.0 + 100 * c, 420.0 + 30 * r] for r in range(2) for c in range(3)]
    quorlex.order(np.array(cells), page=(0, 0, 600, 800))
    assert {(r.name, r.levelno, r.pathname) for r in auto_records} == {
        ("quorlex.auto", logging.DEBUG, "src/engines/auto/decisions.hpp")}
    messages = [r.getMessage() for r in auto_records]
    assert messages == [
        "page of lines: 6 of 6 boxes chained into 2 blocks",
        "part 1, band 1: 2 boxes from y 100 to 138, read by columns",
        "page of 6 regions (too few lines of text to chain)",
        "part 1, band 1: 6 boxes from y 400 to 450, read row by row",
    ]


def test_automatic_ordering_writes_nothing_above_debug(auto_records: list[logging.LogRecord]) -> None:
    logging.getLogger("quorlex.auto").setLevel(logging.INFO)
    reset_caches()
    quorlex.order(np.array([[0.0, 0.0, 10.0, 10.0], [0.0, 20.0, 10.0, 30.0]]))
    assert auto_records == []


def test_automatic_ordering_says_which_lines_it_takes_back_from_a_gutter(auto_records: list[logging.LogRecord]) -> None:
    # two columns of lines 12 units tall; in the fifth row one line 16 tall
    # spans both, as two lines joined across the gutter: it chains into the
    # left column, the right one stops above the row it took and goes on
    # below it
    left = [[60.0, 100.0 + 12 * k, 280.0, 112.0 + 12 * k] for k in range(10) if k != 4]
    right = [[300.0, 100.0 + 12 * k, 520.0, 112.0 + 12 * k] for k in range(10) if k != 4]
    quorlex.order(np.array(left + right + [[60.0, 146.0, 520.0, 162.0]]), page=(0, 0, 600, 800))
    assert [r.getMessage() for r in auto_records][:2] == [
        "page of lines: 19 of 19 boxes chained into 3 blocks",
        "1 lines run across a gutter read in the column where they start",
    ]
