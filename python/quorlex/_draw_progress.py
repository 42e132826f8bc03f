"""Progress of a long drawing: one tqdm bar through its stages, on a stream.

A page of tens of thousands of boxes takes seconds to minutes to draw:
placing the numbers, building the picture's elements, then painting the
PNG or writing the SVG. The bar names the stage and counts its steps (boxes
or elements) against their total; it appears only once the drawing has
taken a second, so that quick drawings print nothing, and it is cleared at
the end. Without a stream every call does nothing.
"""

from __future__ import annotations

import time
import xml.etree.ElementTree as ET
from typing import IO, Any

__all__ = ["Progress", "NO_PROGRESS", "svg_text"]

#: Steps counted before the bar is told: a call to tqdm per step would cost more than the step.
_BATCH = 256
#: Seconds a drawing runs before its bar appears.
DELAY = 1.0


class Progress:
    """A bar on ``stream`` (none when it is None) for the stages of one drawing."""

    def __init__(self, stream: IO[str] | None) -> None:
        self.bar: Any = None
        self.pending = 0
        self.started = time.monotonic()
        if stream is not None:
            from tqdm import tqdm  # type: ignore[import-untyped, unused-ignore]

            self.bar = tqdm(file=stream, total=0, delay=DELAY, leave=False, dynamic_ncols=True)

    def _shown(self) -> bool:
        # whether the bar is on the stream: the drawing has run for the delay
        return time.monotonic() >= self.started + DELAY

    def stage(self, what: str, total: int, unit: str = "box") -> None:
        """Starts the stage ``what`` of ``total`` steps, each a ``unit`` (again from 0, when a stage is run again).

        The stage before shows its last count first. The bar keeps its
        start (tqdm's ``reset`` would show it at once, before the delay).
        """
        bar = self.bar
        if bar is None:
            return
        bar.update(self.pending)
        self.pending = 0
        shown = self._shown()
        if shown:
            bar.refresh()
        bar.set_description_str(what, refresh=False)
        bar.unit = unit
        bar.total = total
        bar.n = bar.last_print_n = 0
        if shown:
            bar.refresh()

    def advance(self, steps: int = 1) -> None:
        """Counts ``steps`` more steps of the current stage done."""
        if self.bar is not None:
            self.pending += steps
            if self.pending >= _BATCH:
                self.bar.update(self.pending)
                self.pending = 0

    def close(self) -> None:
        """Clears the bar (if it was shown); the drawing is done."""
        if self.bar is not None:
            self.bar.close()
            self.bar = None


#: The progress of a drawing that shows none.
NO_PROGRESS = Progress(None)


class _CountingWriter:
    """Collects the pieces of an SVG document, counting the elements begun."""

    def __init__(self, progress: Progress) -> None:
        self.pieces: list[str] = []
        self.progress = progress

    def write(self, text: str) -> int:
        self.pieces.append(text)
        # ElementTree writes each start tag as a piece of its own, "<" and the name
        if text.startswith("<") and not text.startswith(("</", "<?")):
            self.progress.advance()
        return len(text)


def svg_text(root: ET.Element, progress: Progress) -> str:
    """The SVG document of ``root`` with an XML declaration, as ``ET.tostring`` writes it.

    With a bar, the elements written are counted on it (at some cost: a
    call per piece of text); without one, ``ET.tostring`` writes it alone.
    """
    if progress.bar is None:
        return ET.tostring(root, encoding="unicode", xml_declaration=True)
    progress.stage("writing SVG", sum(1 for _ in root.iter()), "element")
    writer = _CountingWriter(progress)
    ET.ElementTree(root).write(writer, encoding="unicode", xml_declaration=True)
    return "".join(writer.pieces)
