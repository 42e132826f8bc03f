"""The cyclic garbage collector paused while a reader builds a page."""

from __future__ import annotations

import contextlib
import gc
from collections.abc import Iterator


@contextlib.contextmanager
def collector_paused() -> Iterator[None]:
    """The cyclic garbage collector off for the ``with`` block, then as it was.

    A page being read is thousands of small objects (elements, their
    attributes and text) that all live until the page is built: the
    collector, which runs every few hundred new objects, would walk them
    over and over and find nothing; on hOCR and ALTO pages of 100 blocks
    that is a fifth to a quarter of the reading time. Readers pause it
    while they parse and build, and let it run whenever they hand pages
    over, when it collects what the pages read by then left behind. Where
    the collector is off already, it stays off.
    """
    if not gc.isenabled():
        yield
        return
    gc.disable()
    try:
        yield
    finally:
        gc.enable()
