"""A check of quorlex's PDF text that needs no truth: PDFium and pdftotext stand in for it.

For every page of every PDF given (files, or folders searched for ``*.pdf``):

- characters: every character of PDFium's own text extraction of the page
  (``get_text_range``) must be in quorlex's text of that page. Both sides
  are NFKD-normalised (ligatures such as "ﬁ" and Arabic presentation forms
  become their base letters, math italic letters plain ones, and a letter
  with its marks is the letter and each mark, so that it counts alike
  whether a side has it composed or has the mark before the letter, as
  PDFium's text of a right-to-left line may) and compared as multisets; whitespace, control and format characters (bidirectional
  embeddings, zero-width joiners, soft hyphens) are left out. The
  characters are looked for in the lines as the reader builds them, before
  they are joined into paragraphs: a hyphen that the joining removes where
  it breaks a word at a line end ("detec-" + "ting") is *removed*, counted
  and listed apart, not lost. A character PDFium has more often than the
  lines is lost, and listed with its page and count.
- words: quorlex's words (of its text as written, lines joined) must agree with pdftotext's (poppler-utils) where
  both have the same characters. A quorlex word that is two or more
  consecutive pdftotext words run together is *glued*; a pdftotext word
  that is two or more consecutive quorlex words is *split*. Words are
  compared without punctuation at their ends. Words joined where a line
  ends in a hyphen, or between two characters of a script written without
  spaces (Chinese, Japanese), are joined lines, not glued words, and a
  piece without a letter (a note mark) may be a superscript: these do not
  count.
- pages: every page of the file must be read (a page that quorlex reports
  as unreadable, or leaves out, is lost).

Run: ``python -m quorlex_tools.pdf_check FOLDER_OR_PDF... [--strict]``.
It prints one line per file, the lost characters, glued words and removed
hyphens, and totals; with
``--strict`` the exit status is 1 when anything is lost or glued, and 2
for a file that cannot be opened or a missing pdftotext.
"""

from __future__ import annotations

import argparse
import shutil
import subprocess
import sys
import time
import unicodedata
from collections import Counter
from collections.abc import Callable, Iterable, Iterator, Sequence
from dataclasses import dataclass, field
from pathlib import Path

import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]

from quorlex_tools import pdf_gaps

#: How many consecutive words one word may be made of, at most, to count as glued.
MAX_PIECES = 6


@dataclass
class PageResult:
    """What the check found on one page."""

    page: int  # from 1
    chars: int = 0  # PDFium's characters, whitespace and controls left out
    lost: Counter[str] = field(default_factory=Counter)
    glued: Counter[str] = field(default_factory=Counter)  # quorlex words that pdftotext keeps apart
    split: Counter[str] = field(default_factory=Counter)  # pdftotext words that quorlex splits
    # break hyphens that joining the lines removes, by the word made whole ("detec-ting")
    removed: Counter[str] = field(default_factory=Counter)
    # the glued words by what parts their pieces in the PDF (pdf_gaps), and (class, word) of each
    glue_classes: Counter[str] = field(default_factory=Counter)
    glue_examples: list[tuple[str, str]] = field(default_factory=list)
    # the runs of pdftotext's words that make each glued word (glued_runs), for classifying them
    glue_runs: dict[str, tuple[int, list[tuple[str, ...]]]] = field(default_factory=dict)


@dataclass
class FileResult:
    """What the check found in one PDF file."""

    path: str
    pages_in_file: int = 0
    pages: list[PageResult] = field(default_factory=list)
    pages_lost: list[int] = field(default_factory=list)  # page numbers, from 1
    error: str | None = None  # the file could not be checked at all
    seconds: float = 0.0

    @property
    def chars(self) -> int:
        return sum(p.chars for p in self.pages)

    @property
    def lost(self) -> int:
        return sum(p.lost.total() for p in self.pages)

    @property
    def glued(self) -> int:
        return sum(p.glued.total() for p in self.pages)

    @property
    def split(self) -> int:
        return sum(p.split.total() for p in self.pages)

    @property
    def glue_classes(self) -> Counter[str]:
        return sum((p.glue_classes for p in self.pages), Counter())

    @property
    def glue_examples_list(self) -> list[tuple[str, str]]:
        """(class, word) of every glued word, page by page."""
        return [e for p in self.pages for e in p.glue_examples]

    @property
    def glued_at_gap(self) -> int:
        """The glued words where the PDF has a word gap (pdftotext's space is right)."""
        return sum(n for c, n in self.glue_classes.items() if pdf_gaps.at_word_gap(c))

    @property
    def removed(self) -> int:
        return sum(p.removed.total() for p in self.pages)

    @property
    def clean(self) -> bool:
        return self.error is None and not (self.lost or self.glued_at_gap or self.pages_lost)


def _is_control(c: str) -> bool:
    # Controls and format characters: pdftotext marks right-to-left runs with embedding controls,
    # and zero-width joiners and marks carry no letter; the soft hyphen is kept (it ends a line).
    return unicodedata.category(c) in ("Cc", "Cf") and c != "\u00ad"


def counted_chars(text: str) -> Counter[str]:
    """The multiset of the characters of ``text`` after NFKD, whitespace and controls left out.

    U+FFFE and U+FFFF are left out too: PDFium puts U+FFFE where a word is
    broken with a hyphen at a line end.
    """
    return Counter(c for c in unicodedata.normalize("NFKD", text)
                   if not c.isspace() and not _is_control(c) and c not in "\u00ad\ufffe\uffff")


def words(text: str) -> list[str]:
    """The whitespace-separated words of ``text`` after NFKC, controls removed (line breaks and form feeds,
    controls too, still part words)."""
    return "".join(c for c in unicodedata.normalize("NFKC", text) if c.isspace() or not _is_control(c)).split()


def _written_without_spaces(c: str) -> bool:
    # Han, kana, Hangul, and their full-width punctuation are wide; lines of them join without a space.
    return unicodedata.east_asian_width(c) in ("W", "F")


def _unspaced_join(left: str, right: str) -> bool:
    # Lines of a script written without spaces meet here: the characters on either side, past the
    # punctuation at the words' ends (full-width punctuation is plain after NFKC), are wide.
    left, right = _core(left) or left, _core(right) or right
    return _written_without_spaces(left[-1]) and _written_without_spaces(right[0])


def _has_letter(word: str) -> bool:
    return any(unicodedata.category(c).startswith("L") for c in word)


def _is_line_join(left: str, right: str) -> bool:
    """Whether running ``left`` and ``right`` together may be right: joined lines, or a mark on a word.

    Lines join without a space after a hyphen or any other dash at the
    line end (an em dash that ends a line joins the next word, as quorlex
    joins it), and between two characters of a script written without
    spaces (Chinese, Japanese).
    A piece without a letter (a note mark such as "2" or "*", a lone comma)
    may be set as a superscript or kerned to its word: the text alone cannot
    tell, so such runs do not count either.
    """
    return (left.endswith(("\u00ad", "\ufffe")) or (left != "" and unicodedata.category(left[-1]) == "Pd")
            or _unspaced_join(left, right)
            or not (_has_letter(left) and _has_letter(right)))


def _core(word: str) -> str:
    """``word`` without punctuation at its ends (right-to-left lines put it on either side)."""
    start, end = 0, len(word)
    while start < end and unicodedata.category(word[start]).startswith("P"):
        start += 1
    while end > start and unicodedata.category(word[end - 1]).startswith("P"):
        end -= 1
    return word[start:end]


def glued_runs(mine: Sequence[str], theirs: Sequence[str]) -> dict[str, tuple[int, list[tuple[str, ...]]]]:
    """The words of ``mine`` that are two or more consecutive words of ``theirs`` run together, with the runs.

    Words are compared without punctuation at their ends. A word counts
    only as often as ``mine`` has it more often than ``theirs`` (a word both
    have is no glue), and at most as often as ``theirs`` has that run of
    words. Runs joined at a line end (see `_is_line_join`) do not count.

    Returns, for each glued word, how often it counts and the runs of
    ``theirs`` that make it (each a tuple of their words, as they stand).
    """
    mine_count = Counter(w for w in map(_core, mine) if w)
    their_count = Counter(map(_core, theirs))
    candidates = {w for w, n in mine_count.items() if n > their_count[w]}
    if not candidates:
        return {}
    longest = max(map(len, candidates)) + 2  # room for punctuation at the run's ends
    runs: dict[str, list[tuple[str, ...]]] = {}
    for start in range(len(theirs)):
        joined = theirs[start]
        for end in range(start + 1, min(start + MAX_PIECES, len(theirs))):
            if _is_line_join(theirs[end - 1], theirs[end]):
                break
            joined += theirs[end]
            if len(joined) > longest:
                break
            if _core(joined) in candidates:
                runs.setdefault(_core(joined), []).append(tuple(theirs[start:end + 1]))
    return {w: (min(mine_count[w] - their_count[w], len(found)), found) for w, found in runs.items()}


def glued_words(mine: Sequence[str], theirs: Sequence[str]) -> Counter[str]:
    """The words of ``mine`` that are two or more consecutive words of ``theirs`` run together, counted
    as `glued_runs` counts them."""
    return Counter({w: n for w, (n, _) in glued_runs(mine, theirs).items()})


def pdftotext_pages(path: str, pages: int) -> list[str]:
    """pdftotext's text of each page (as ``pdftotext -f N -l N -enc UTF-8``), read in one run."""
    result = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, timeout=600)
    # pdftotext ends every page with a form feed; an error still leaves the pages it read
    texts = result.stdout.decode("utf-8", "replace").split("\f")
    return (texts + [""] * pages)[:pages]


def pdfium_pages(path: str) -> Iterator[str]:
    """PDFium's own text of each page."""
    document = pdfium.PdfDocument(path)
    try:
        for index in range(len(document)):
            page = document[index]
            textpage = page.get_textpage()
            try:
                yield textpage.get_text_range()
            finally:
                textpage.close()
                page.close()
    finally:
        document.close()


def page_count(path: str) -> int:
    document = pdfium.PdfDocument(path)
    try:
        return len(document)
    finally:
        document.close()


def quorlex_pages(path: str) -> tuple[dict[int, str], list[str]]:
    """quorlex's text of each page it reads (by page number), lines kept, and the problems it reports.

    Each line of a block stands on a line of its own, as the reader builds
    it (``quorlex.text(page, keep_lines=True)``); `joined_text` joins them
    as ``quorlex text`` does.
    """
    import quorlex
    from quorlex.formats import LayoutError

    texts: dict[int, str] = {}
    problems: list[str] = []

    def report(error: LayoutError) -> None:
        problems.append(str(error))

    for page in quorlex.load_pages(path, on_error=report):
        try:
            texts[int(page["page"])] = quorlex.text(page, keep_lines=True)
        except (TypeError, ValueError, LayoutError) as exc:
            problems.append(f"{path}: page {page['page']}: {exc}")
    return texts, problems


#: A reader of a PDF's text: the text of each page it reads, by page number from 1, lines kept (a line
#: of text each, blocks parted by a blank line), and its problems.
Reader = Callable[[str], tuple[dict[int, str], list[str]]]

_HYPHENS = "-\u2010"


def joined_text(text: str) -> tuple[str, Counter[str]]:
    """``text`` (lines kept) with the lines of each block joined as ``quorlex text`` joins them, and the
    break hyphens that the joining removes.

    Returns the joined text and the hyphens removed, by the word they
    broke (``"detec-ting"``: the last word of the line, the first of the
    next).
    """
    from quorlex._text import join_lines

    blocks: list[str] = []
    removed: Counter[str] = Counter()
    for block in text.split("\n\n"):
        lines = [line for line in block.split("\n") if line.strip()]
        if not lines:
            continue
        blocks.append(join_lines(lines))
        for upper, lower in zip(lines, lines[1:]):
            upper, lower = upper.strip(), lower.strip()
            if upper[-1] in _HYPHENS and len(join_lines([upper, lower])) < len(upper) + len(lower):
                removed[upper.split()[-1] + lower.split()[0]] += 1
    return "\n\n".join(blocks) + "\n" if blocks else "", removed


def check_page(number: int, reference: str, theirs: str, mine: str) -> PageResult:
    """What one page's text ``mine`` (lines kept) loses against PDFium's ``reference`` and pdftotext's ``theirs``.

    Characters are looked for in the lines; words are compared in the text
    as written, its lines joined (`joined_text`).
    """
    expected = counted_chars(reference)
    text, removed = joined_text(mine)
    page = PageResult(number, chars=expected.total(), lost=expected - counted_chars(mine), removed=removed)
    mine_words, their_words = words(text), words(theirs)
    page.glue_runs = glued_runs(mine_words, their_words)
    page.glued = Counter({w: n for w, (n, _) in page.glue_runs.items()})
    page.split = glued_words(their_words, mine_words)
    return page


def check_file(path: str | Path, read: Reader = quorlex_pages) -> FileResult:
    """Check quorlex's text of every page of one PDF against PDFium's and pdftotext's.

    Parameters
    ----------
    path : str or Path
        The PDF file.
    read : callable, optional
        The reader checked; by default quorlex's (`quorlex_pages`).

    Returns
    -------
    FileResult
        The pages read, the characters lost, the words glued and the break
        hyphens removed on each, the pages lost; ``error`` says why a file
        PDFium cannot open was not checked.
    """
    path = str(path)
    result = FileResult(path)
    start = time.perf_counter()
    try:
        result.pages_in_file = page_count(path)
    except Exception as exc:  # pypdfium2 raises its own PdfiumError for any file it cannot open
        result.error = f"PDFium cannot open it: {exc}"
        return result
    theirs = pdftotext_pages(path, result.pages_in_file)
    texts, _ = read(path)
    for number, reference in enumerate(pdfium_pages(path), start=1):
        if number not in texts:
            result.pages_lost.append(number)
            continue
        result.pages.append(check_page(number, reference, theirs[number - 1], texts[number]))
    classify_glue(path, result.pages)
    result.seconds = time.perf_counter() - start
    return result


def classify_glue(path: str, pages: Sequence[PageResult]) -> None:
    """Sort the glued words of ``pages`` (of the PDF ``path``) by what parts their pieces in the PDF
    (`pdf_gaps`): fills each page's ``glue_classes`` and ``glue_examples``."""
    todo = [p for p in pages if p.glue_runs]
    if not todo:
        return
    document = pdfium.PdfDocument(path)
    try:
        for result in todo:
            page = document[result.page - 1]
            textpage = page.get_textpage()
            try:
                glyphs = pdf_gaps.page_glyphs(textpage)
                compact = pdf_gaps.compact_text(glyphs)
                for word, (n, runs) in result.glue_runs.items():
                    for name in pdf_gaps.glue_classes(textpage, glyphs, runs, compact)[:n]:
                        result.glue_classes[name] += 1
                        result.glue_examples.append((name, word))
            finally:
                textpage.close()
                page.close()
    finally:
        document.close()


def pdf_files(arguments: Iterable[str]) -> list[str]:
    """The PDFs named, folders searched (sorted); a name that is neither is kept so that it is reported."""
    found: list[str] = []
    for argument in arguments:
        p = Path(argument)
        if p.is_dir():
            found.extend(sorted(str(f) for f in p.rglob("*") if f.suffix.lower() == ".pdf" and f.is_file()))
        else:
            found.append(argument)
    return found


def _char_name(c: str) -> str:
    return f"{c!r} U+{ord(c):04X}"


def class_summary(classes: Counter[str]) -> str:
    """Counts of glued words by class, those at a word gap (where pdftotext's space is right) first."""
    at_gap = sorted(((n, c) for c, n in classes.items() if pdf_gaps.at_word_gap(c)), reverse=True)
    other = sorted(((n, c) for c, n in classes.items() if not pdf_gaps.at_word_gap(c)), reverse=True)
    return "; ".join(f"{c} {n}" for n, c in at_gap + other)


def report_lines(result: FileResult, limit: int) -> list[str]:
    """The lines printed for one file: a summary, then what was lost (at most ``limit`` entries, 0 for all)."""
    if result.error is not None:
        return [f"{result.path}: {result.error}"]
    lines = [
        f"{result.path}: {len(result.pages)}/{result.pages_in_file} pages, {result.chars} characters, "
        f"{result.lost} lost, {result.glued} glued ({result.glued_at_gap} at a word gap), {result.split} split, "
        f"{len(result.pages_lost)} pages lost, {result.removed} break hyphens removed"
    ]
    if result.glued:
        lines.append("  glued by what parts them in the PDF: " + class_summary(result.glue_classes))
    details: list[str] = []
    if result.pages_lost:
        details.append(f"  pages lost: {', '.join(map(str, result.pages_lost))}")
    for page in result.pages:
        for c, n in page.lost.most_common():
            details.append(f"  page {page.page}: lost {_char_name(c)} x{n}")
        for name, w in page.glue_examples:
            details.append(f"  page {page.page}: glued {w!r} ({name})")
        for w, n in page.removed.most_common():
            details.append(f"  page {page.page}: break hyphen removed {w!r} x{n}")
    if limit and len(details) > limit:
        details = details[:limit] + [f"  ... and {len(details) - limit} more"]
    return lines + details


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m quorlex_tools.pdf_check", description=__doc__.split("\n")[0])
    parser.add_argument("paths", nargs="+", metavar="FOLDER_OR_PDF")
    parser.add_argument("--strict", action="store_true", help="exit with 1 when a character, word or page is lost")
    parser.add_argument("--show", type=int, default=20, metavar="N",
                        help="list at most N lost characters, glued words and removed hyphens per file "
                             "(0: all; default 20)")
    args = parser.parse_args(argv)
    if shutil.which("pdftotext") is None:
        print("quorlex: pdftotext is not installed (Debian: poppler-utils)", file=sys.stderr)
        return 2
    files = pdf_files(args.paths)
    if not files:
        print(f"quorlex: {', '.join(args.paths)}: no PDF files", file=sys.stderr)
        return 2
    results: list[FileResult] = []
    for path in files:
        result = check_file(path, quorlex_pages)
        results.append(result)
        print("\n".join(report_lines(result, args.show)), flush=True)
    checked = [r for r in results if r.error is None]
    pages = sum(len(r.pages) for r in checked)
    seconds = sum(r.seconds for r in checked)
    chars = sum(r.chars for r in checked)
    lost = sum(r.lost for r in checked)
    print(
        f"total: {len(checked)}/{len(results)} files, {pages}/{sum(r.pages_in_file for r in checked)} pages, "
        f"{chars} characters, {lost} lost ({100 * lost / max(chars, 1):.3f}%), "
        f"{sum(r.glued for r in checked)} glued, {sum(r.split for r in checked)} split, "
        f"{sum(len(r.pages_lost) for r in checked)} pages lost, "
        f"{sum(r.removed for r in checked)} break hyphens removed, "
        f"{sum(not r.clean for r in checked)} files with a loss; {seconds:.1f} s"
    )
    if len(checked) < len(results):
        return 2
    return 1 if args.strict and not all(r.clean for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
