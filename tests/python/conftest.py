"""Shared fixtures: the module's loggers, isolated per test."""

import logging
from collections.abc import Iterator
from typing import Any

import pytest

import _quorlex_core as q
import quorlex

LOGGER_NAMES = ("quorlexy", "quorlexy.paper", "quorlexy.pelorin")


def reset_caches() -> None:
    """Empty the level caches of both native modules (the core's and the package's)."""
    q.reset_log_cache()
    quorlex.reset_log_cache()


class ListHandler(logging.Handler):
    def __init__(self) -> None:
        super().__init__(level=logging.NOTSET)
        self.records: list[logging.LogRecord] = []

    def emit(self, record: logging.LogRecord) -> None:
        self.records.append(record)


@pytest.fixture
def clean_logging() -> Iterator[None]:
    """Loggers of the module without handlers, at NOTSET; a fresh cache."""
    saved: dict[str, tuple[int, list[logging.Handler], list[Any], bool]] = {}
    for name in LOGGER_NAMES:
        logger = logging.getLogger(name)
        saved[name] = (logger.level, list(logger.handlers), list(logger.filters), logger.propagate)
        logger.setLevel(logging.NOTSET)
        logger.handlers = []
        logger.filters = []
        logger.propagate = False
    reset_caches()
    yield
    for name, (level, handlers, filters, propagate) in saved.items():
        logger = logging.getLogger(name)
        logger.setLevel(level)
        logger.handlers = handlers
        logger.filters = filters
        logger.propagate = propagate
    reset_caches()


@pytest.fixture
def captured(clean_logging: None) -> Iterator[list[logging.LogRecord]]:
    handler = ListHandler()
    top = logging.getLogger("quorlexy")
    top.addHandler(handler)
    top.setLevel(logging.DEBUG)
    for name in LOGGER_NAMES[1:]:
        logging.getLogger(name).propagate = True
    reset_caches()
    yield handler.records
    top.removeHandler(handler)
