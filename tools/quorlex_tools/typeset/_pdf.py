"""Pages of a PDF as boxes with their text, through the package's PDF reader."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import quorlex


def read_pages(pdf: Path) -> list[dict[str, Any]]:
    """Pages of a PDF as ``quorlex.load_pages`` reads them: text lines with their text, y downward, points."""
    return [dict(page) for page in quorlex.load_pages(str(pdf))]
