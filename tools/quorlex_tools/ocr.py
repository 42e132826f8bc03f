"""Typeset pages read back by a real OCR engine (Tesseract 5), and orders of its blocks scored against the truth.

Used by the OCR tests and ``benchmarks/bench_ocr_order.py``: a page of a
document built by :func:`quorlex_tools.typeset.build` is rendered to an
image (pypdfium2), Tesseract reads it (``tesseract IMAGE BASE -l MODEL hocr
alto``), and an order of the blocks it found is scored by the words the
blocks hold: every word of a typeset document stands in one paragraph only,
so the words name the true blocks (:func:`quorlex_tools.typeset.block_runs`).
"""

from __future__ import annotations

import os
import shutil
import subprocess
from collections.abc import Sequence
from pathlib import Path
from typing import Any

from .scoring import text_scores
from .typeset import block_runs

__all__ = ["MODELS", "available", "label_map", "ocr_page", "order_scores"]

#: Tesseract's model for each script of the corpus (vertical pages read with the vertical models too).
MODELS = {"latin": "eng", "arabic": "ara", "hebrew": "heb", "japanese": "jpn+jpn_vert",
          "chinese": "chi_sim+chi_sim_vert"}


# The roles of hOCR's classes: what the boxes Tesseract writes are.
_HOCR_ROLES = {"ocr_carea": "paragraph", "ocr_par": "paragraph", "ocr_header": "heading", "ocr_caption": "caption",
               "ocr_textfloat": "paragraph", "ocr_separator": "separator", "ocr_photo": "picture",
               "ocr_image": "picture", "ocr_linedrawing": "picture"}


def label_map() -> dict[str, str]:
    """The roles of the hOCR classes that the package's label table does not hold, for ``quorlex.order``."""
    import quorlex

    return {name: role for name, role in _HOCR_ROLES.items()
            if quorlex.normalize_label_name(name) not in quorlex.LABEL_NAMES}


def available() -> bool:
    """Whether Tesseract is on PATH."""
    return shutil.which("tesseract") is not None


def ocr_page(pdf: Path, index: int, workdir: Path, model: str, formats: Sequence[str] = ("hocr",),
             dpi: int = 200) -> dict[str, Path]:
    """Renders page ``index`` of ``pdf`` at ``dpi`` and runs Tesseract on it; the files it wrote, by format.

    Tesseract runs on one thread (``OMP_THREAD_LIMIT=1``): its figures are
    then the same on a busy machine, and pages can be read side by side.
    """
    import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]

    workdir.mkdir(parents=True, exist_ok=True)
    base = workdir / f"{pdf.stem}-{index + 1}"
    image = base.with_suffix(".ppm")  # a plain RGB image, written without an imaging library
    document = pdfium.PdfDocument(str(pdf))
    try:
        pixels = document[index].render(scale=dpi / 72, rev_byteorder=True).to_numpy()
    finally:
        document.close()
    height, width = pixels.shape[:2]
    image.write_bytes(b"P6\n%d %d\n255\n" % (width, height) + pixels[:, :, :3].tobytes())
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    done = subprocess.run(["tesseract", str(image), str(base), "-l", model, "--dpi", str(dpi), *formats],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=600, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"tesseract exited with status {done.returncode}: {done.stderr.decode(errors='replace')}")
    suffixes = {"hocr": ".hocr", "alto": ".xml", "txt": ".txt"}
    return {name: base.with_suffix(suffixes[name]) for name in formats}


def order_scores(texts: Sequence[str], truth: dict[str, Any], rtl: bool = False) -> tuple[float, float, int]:
    """Kendall tau and BLEU-4 of blocks read in the order of ``texts``, over the true blocks they hold.

    The texts' words name the true blocks of the page (``truth``, a page of
    the typeset corpus); the blocks no text names are left out, so two
    orders of the same texts are scored over the same blocks. Returns the
    tau, the BLEU-4 (``quorlex_tools.scoring.text_scores``: a true block
    split between texts read apart counts against both) and how many true
    blocks were found.
    """
    runs, _ = block_runs("\n".join(texts), truth, rtl)
    found = {block: rank for rank, block in enumerate(sorted(set(runs)))}
    tau, bleu, _ = text_scores([found[block] for block in runs], len(found))
    return tau, bleu, len(found)
