"""Runs the typesetting engines: pdflatex, headless Chromium, LibreOffice Writer."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

#: the program each engine needs, as Debian installs it
PROGRAMS = {"latex": "pdflatex", "chromium": "chromium", "writer": "soffice"}


class RenderError(RuntimeError):
    """An engine failed or wrote no PDF."""


def available(engine: str) -> bool:
    """Whether the engine's program is on PATH."""
    return shutil.which(PROGRAMS[engine]) is not None


def _run(cmd: list[str], cwd: Path, timeout: float) -> None:
    env = dict(os.environ, HOME=str(cwd))  # Chromium and LibreOffice keep their profiles there
    done = subprocess.run(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=timeout, check=False)
    if done.returncode != 0:
        tail = done.stdout.decode("utf-8", "replace")[-2000:]
        raise RenderError(f"{cmd[0]} exited with status {done.returncode}:\n{tail}")


def render(engine: str, name: str, source: str | bytes, workdir: Path, timeout: float = 180.0,
           suffix: str | None = None) -> Path:
    """Writes ``source`` into ``workdir`` and typesets it; returns the PDF's path.

    ``suffix`` names the source's format where the engine reads more than one
    (Writer: ``.fodt`` by default, ``.docx``); ``source`` is text, or bytes for a
    binary format.
    """
    workdir.mkdir(parents=True, exist_ok=True)
    suffix = suffix or {"latex": ".tex", "chromium": ".html", "writer": ".fodt"}[engine]
    src = workdir / (name + suffix)
    if isinstance(source, bytes):
        src.write_bytes(source)
    else:
        src.write_text(source, encoding="utf-8")
    pdf = workdir / (name + ".pdf")
    if engine == "latex":
        _run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", src.name], workdir, timeout)
    elif engine == "chromium":
        _run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
              f"--print-to-pdf={pdf}", src.resolve().as_uri()], workdir, timeout)
    else:
        _run(["soffice", f"-env:UserInstallation={(workdir / 'lo-profile').resolve().as_uri()}",
              "--headless", "--convert-to", "pdf", "--outdir", str(workdir), src.name], workdir, timeout)
    if not pdf.exists():
        raise RenderError(f"{PROGRAMS[engine]} wrote no {pdf.name}")
    return pdf
