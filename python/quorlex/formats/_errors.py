"""The error that layout file readers raise."""

from __future__ import annotations

import os


#: What a file that is none of the formats the readers know is.
NOT_A_LAYOUT_FILE = ("not a layout file: expected quorlex JSON or JSON Lines, COCO, detector results, PAGE-XML, "
                     "ALTO, hOCR, PDF")


def content_kind(data: bytes) -> str | None:
    """``"xml"`` or ``"json"`` by the first character of a file's content, else ``None``."""
    head = data[:4096].removeprefix(b"\xef\xbb\xbf").lstrip()[:1]
    if head == b"<":
        return "xml"
    if head in (b"{", b"["):
        return "json"
    return None


class LayoutError(ValueError):
    """A layout file, or one page of it, that cannot be read.

    Attributes
    ----------
    path : str
        The file.
    problem : str
        What is wrong, for example ``"bbox must hold 4 numbers, got 3"``.
    page : int or None
        Index of the page within the file (from 0), when the problem is in
        one page; ``None`` when the whole file is unreadable.
    field : str or None
        Where in the page or file, for example ``"boxes[2].bbox"`` or
        ``"line 3, column 7"``.

    ``str(error)`` reads ``"PATH: problem (page K, field)"``.
    """

    def __init__(
        self,
        path: str | os.PathLike[str],
        problem: str,
        *,
        page: int | None = None,
        field: str | None = None,
    ) -> None:
        self.path = os.fspath(path)
        self.problem = problem
        self.page = page
        self.field = field
        super().__init__(self.path, problem, page, field)

    @property
    def where(self) -> str:
        """The page and field, joined, or an empty string."""
        parts = []
        if self.page is not None:
            parts.append(f"page {self.page}")
        if self.field:
            parts.append(self.field)
        return ", ".join(parts)

    def __str__(self) -> str:
        where = self.where
        return f"{self.path}: {self.problem}" + (f" ({where})" if where else "")
