"""How well each ordering reads pages whose reading order is known.

Prints, per family (generated pages) or per file (page files with an
"order" field per box), and overall: mean Kendall tau, BLEU-4 of the order
sequence (mean over pages), the share of pages exactly right, and the mean time per page.

    python benchmarks/evaluate.py                       # tuning and held-out seeds
    python benchmarks/evaluate.py --pages 20 --seeds held-out
    python benchmarks/evaluate.py --real examples/real-pages/*.jsonl
    python benchmarks/evaluate.py --lines --methods density auto   # line-level boxes
    python benchmarks/evaluate.py --methods density auto floor     # short names: reference, floor, pdfminer

(``python -m quorlex_tools.evaluation`` takes the same arguments.)

Rows: the reference engine with its defaults, the density engine, auto,
a sort by top edge then left edge (the floor), and pdfminer.six's layout
analysis (boxes fed as empty horizontal text boxes, boxes_flow=0.5) as a
peer. Timings are wall-clock means on a shared machine: read them as rough.

Separators (boxes whose label has the role "separator", such as
"SeparatorRegion") and boxes whose "order" is null have no place in the
annotated order: every method orders the whole page, separators included,
and the scores are taken over the order it gives the other boxes. Pages
whose truth is a set of pairs "b is read right after a" (a "follows" list
of [a, b] box ids, as in scanned forms) also get the share of those pairs
that a method reads with b right after a (separators left out), in the
column "pairs"; ``--entity`` gives each box its annotated "entity" (question,
answer, header, other) as its label where it has one (a form's "header" as a "heading"). pdfminer.six's grouping takes time
quadratic in the number of boxes, so it is skipped on pages of more than
1,000 boxes; a note under the table says on how many, and its figures for
a set where it skipped pages (marked "*") are over the pages it ran on.
``--no-separators`` reads every page without its separators, so that a
set can be scored with and without the rules it carries.
"""

from __future__ import annotations

import argparse
import json
import sys
import time
from collections.abc import Callable, Sequence
from pathlib import Path
from typing import Any

import numpy as np
import numpy.typing as npt

import quorlex
from quorlex import LABEL_ROLES, normalize_label_name, to_left_to_right

from . import synthetic
from .scoring import bleu4, bleu_counts, kendall_tau

__all__ = ["ALIASES", "MAX_BOXES", "METHODS", "as_lines", "evaluate", "main", "page_arrays", "pairs_read", "print_table",
           "read_pages", "scored_ranks", "without_separators"]

Boxes = npt.NDArray[np.float64]
Order = npt.NDArray[np.int64]
Bounds = tuple[float, float, float, float]
Method = Callable[[Boxes, list[str], Bounds, str], Order]


def _order(engine: str) -> Method:
    def run(boxes: Boxes, labels: list[str], page: Bounds, direction: str) -> Order:
        return quorlex.order(boxes, labels, page=page, engine=engine, direction=direction)
    return run


def _floor(boxes: Boxes, labels: list[str], page: Bounds, direction: str) -> Order:
    b, _ = to_left_to_right(boxes, page, direction)
    return np.lexsort((b[:, 0], b[:, 1]))


def _pdfminer(boxes: Boxes, labels: list[str], page: Bounds, direction: str) -> Order:
    from pdfminer.layout import LAParams, LTLayoutContainer, LTTextBoxHorizontal

    b, p = to_left_to_right(boxes, page, direction)
    top = p[3]
    items = []
    position: dict[int, int] = {}  # id of each text box -> its row in `boxes`
    for i, (x1, y1, x2, y2) in enumerate(b.tolist()):
        box = LTTextBoxHorizontal()
        box.set_bbox((x1, top - y2, x2, top - y1))  # pdfminer's y grows upward
        position[id(box)] = i
        items.append(box)
    laparams = LAParams(boxes_flow=0.5)
    container = LTLayoutContainer((p[0], 0, p[2], top - p[1]))
    if len(items) < 2:
        return np.arange(len(items), dtype=np.int64)
    groups = container.group_textboxes(laparams, items)
    # the same steps as LTLayoutContainer.analyze after grouping
    from pdfminer.layout import IndexAssigner
    assigner = IndexAssigner()
    for group in groups:
        group.analyze(laparams)
        assigner.run(group)
    items.sort(key=lambda box: box.index)
    return np.array([position[id(box)] for box in items], dtype=np.int64)


_PDFMINER = "pdfminer.six (boxes_flow=0.5)"

METHODS: dict[str, Method] = {
    "reference (defaults)": _order("reference"),
    "density": _order("density"),
    "auto": _order("auto"),
    "top-then-left sort": _floor,
    _PDFMINER: _pdfminer,
}

#: short names of methods on the command line
ALIASES: dict[str, str] = {"reference": "reference (defaults)", "floor": "top-then-left sort",
                           "pdfminer": _PDFMINER}

#: methods run only on pages of at most this many boxes (pdfminer.six's
#: grouping is quadratic: minutes on a page of thousands of boxes)
MAX_BOXES: dict[str, int] = {_PDFMINER: 1000}

def _not_separators(labels: list[str]) -> npt.NDArray[np.bool_]:
    # a name the table does not know is text, and kept
    return np.array([LABEL_ROLES.get(normalize_label_name(label)) != "separator" for label in labels], dtype=bool)


def scored_ranks(truth: Order, result: Order, labels: list[str]) -> Order:
    """The true ranks of the boxes in the order given, separators and unranked boxes left out, as 0..m-1 when right.

    Parameters
    ----------
    truth : numpy.ndarray
        The true rank of each box; negative for a box the annotated order leaves out.
    result : numpy.ndarray
        The order a method gives: box indices, first read first.
    labels : list of str
        The label of each box; those whose role is "separator" are dropped.
    """
    seq = truth[result]
    keep = _not_separators(labels) & (truth >= 0)
    seq = seq[keep[result]]
    # the ranks among the boxes kept
    ranks: Order = np.argsort(np.argsort(seq, kind="stable"), kind="stable").astype(np.int64)
    return ranks


def pairs_read(page: dict[str, Any], result: Order, labels: list[str]) -> tuple[int, int]:
    """How many of the page's "follows" pairs [a, b] the order reads with b right after a, and how many there are.

    Ids are the boxes' "id" fields (their positions where they have none);
    separators are left out of the order first.
    """
    follows = page.get("follows") or []
    index = {b.get("id", i): i for i, b in enumerate(page["boxes"])}
    kept = result[_not_separators(labels)[result]]
    position = np.full(len(labels), -1, dtype=np.int64)
    position[kept] = np.arange(len(kept))
    hits = sum(1 for a, b in follows if position[index[a]] >= 0 and position[index[b]] == position[index[a]] + 1)
    return hits, len(follows)


#: the label given to an annotated entity whose name the label table reads otherwise
_ENTITY_LABELS = {"header": "heading"}


def page_arrays(page: dict[str, Any], entity: bool = False) -> tuple[Boxes, list[str], Bounds, Order]:
    """Boxes, labels, bounds and true ranks (-1 where "order" is null) of a page in the JSON page format.

    With `entity`, a box's annotated "entity" is its label where it has one;
    a form's "header" (the heading of a section of the form, which the label
    table would read as a running page header) is given as a "heading".
    """
    boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64).reshape(-1, 4)
    labels = [str(_ENTITY_LABELS.get(b["entity"], b["entity"]) if entity and b.get("entity") else b.get("label", "text"))
              for b in page["boxes"]]
    truth = np.array([-1 if b.get("order") is None else b["order"] for b in page["boxes"]], dtype=np.int64)
    bounds = (0.0, 0.0, float(page["width"]), float(page["height"]))
    return boxes, labels, bounds, truth


def _row(group: str, name: str, taus: list[float], bleus: list[float], exact: int, elapsed: float,
         skipped: int, share: bool, pairs: tuple[int, int]) -> list[str]:
    """One row of the table; figures over the pages the method ran on, marked when it skipped some."""
    ran = len(taus)
    mark = " *" if skipped else ""
    tau = f"{np.mean(taus):.3f}" if taus else "-"
    bleu = f"{np.mean(bleus):.3f}" if bleus else "-"
    count = f"{exact}/{ran}" + (f" ({100 * exact / max(ran, 1):.0f}%)" if share else "")
    read = f"{pairs[0] / pairs[1]:.3f}" + mark if pairs[1] else "-"
    return [group, name, tau + mark, bleu + mark, count + mark, read, f"{1000 * elapsed / max(ran, 1):.3f}"]


def evaluate(groups: dict[str, list[dict[str, Any]]], methods: Sequence[str],
             entity: bool = False) -> tuple[list[list[str]], list[str]]:
    """Rows of the table, each method over each group of pages then over all of them, and notes.

    Scores leave separators and unranked boxes out (see :func:`scored_ranks`);
    pages with "follows" pairs also count the pairs read right after each
    other (:func:`pairs_read`). `entity` labels boxes by their "entity". A method with a
    limit in :data:`MAX_BOXES` is not run on larger pages; its figures are
    then over the pages it ran on, marked "*", and a note says how many it
    skipped.
    """
    rows = []
    notes = []
    for name in methods:
        fn = METHODS[name]
        limit = MAX_BOXES.get(name)
        all_tau: list[float] = []
        all_bleu: list[float] = []
        all_exact = 0
        all_time = 0.0
        all_skipped = 0
        all_pairs = [0, 0]
        for group, pages in groups.items():
            taus: list[float] = []
            bleus: list[float] = []
            exact, elapsed, skipped = 0, 0.0, 0
            pairs = [0, 0]
            for page in pages:
                boxes, labels, bounds, truth = page_arrays(page, entity)
                if limit is not None and len(boxes) > limit:
                    skipped += 1
                    continue
                direction = page.get("direction", "ltr")
                t0 = time.perf_counter()
                result = fn(boxes, labels, bounds, direction)
                elapsed += time.perf_counter() - t0
                if sorted(result.tolist()) != list(range(len(boxes))):
                    raise AssertionError(f"{name}: not a permutation on {page['source']}")
                seq = scored_ranks(truth, result, labels)
                taus.append(kendall_tau(seq))
                bleus.append(bleu4(bleu_counts(seq)))
                exact += bool(np.array_equal(seq, np.arange(len(seq))))
                hits, total = pairs_read(page, result, labels)
                pairs[0] += hits
                pairs[1] += total
            rows.append(_row(group, name, taus, bleus, exact, elapsed, skipped, share=False, pairs=(pairs[0], pairs[1])))
            all_pairs[0] += pairs[0]
            all_pairs[1] += pairs[1]
            all_tau += taus
            all_bleu += bleus
            all_exact += exact
            all_time += elapsed
            all_skipped += skipped
        rows.append(_row("OVERALL", name, all_tau, all_bleu, all_exact, all_time, all_skipped, share=True,
                         pairs=(all_pairs[0], all_pairs[1])))
        if all_skipped:
            notes.append(f"* {name} skipped on {all_skipped} pages above {limit:,} boxes; "
                         "its figures marked * are over the pages it ran on.")
    return rows, notes


def print_markdown_table(head: Sequence[str], rows: Sequence[Sequence[str]]) -> None:
    """``rows`` under ``head`` as a Markdown table, each column as wide as its widest cell."""
    widths = [max([len(head[i])] + [len(r[i]) for r in rows]) for i in range(len(head))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")


def print_table(title: str, rows: list[list[str]], notes: Sequence[str] = ()) -> None:
    """The rows as a Markdown table under a heading, groups sorted by name, overall last; notes below."""
    head = ["set", "method", "tau", "BLEU-4", "exact", "pairs", "ms/page"]
    rows = sorted(rows, key=lambda r: (r[0] == "OVERALL", r[0]))
    print(f"\n## {title}\n")
    print_markdown_table(head, rows)
    if notes:
        print()
        for note in notes:
            print(note)
    sys.stdout.flush()


def read_pages(path: Path) -> list[dict[str, Any]]:
    """Pages of a JSON file (one page or a list of pages) or a JSON Lines file."""
    text = path.read_text()
    try:
        whole = json.loads(text)
    except json.JSONDecodeError:
        return [json.loads(line) for line in text.splitlines() if line.strip()]
    return whole if isinstance(whole, list) else [whole]


#: labels of body text, split into lines by --lines
_BODY_TEXT = {"text", "list-item", "footnote"}


def without_separators(page: dict[str, Any]) -> dict[str, Any]:
    """The page without its separators (boxes whose label has the role "separator").

    The boxes kept keep their ids; a box without one is given its position
    on the whole page, so that "follows" pairs still name the same boxes.
    """
    kept = [b if "id" in b else {**b, "id": i} for i, b in enumerate(page["boxes"])
            if LABEL_ROLES.get(normalize_label_name(str(b.get("label", "text")))) != "separator"]
    return {**page, "boxes": kept}


def as_lines(page: dict[str, Any], pitch: float = 12.0) -> dict[str, Any]:
    """The page with each body-text box cut into lines about `pitch` apart.

    The lines of a box read one after another where the box was read: top
    to bottom, or right to left on vertical pages (whose lines run down).
    The other boxes (headings, figures, captions, ...) stay whole, and so
    do pages of families whose boxes are lines already
    (:data:`~quorlex_tools.synthetic.LINE_FAMILIES`).
    """
    if page.get("family") in synthetic.LINE_FAMILIES:
        return page
    vertical = page.get("direction", "ltr") == "ttb"
    pieces: list[dict[str, Any]] = []
    for box in sorted(page["boxes"], key=lambda b: b["order"]):
        x1, y1, x2, y2 = box["bbox"]
        label = str(box.get("label", "text"))
        length = (x2 - x1) if vertical else (y2 - y1)
        n = max(1, int(length // pitch)) if label.lower() in _BODY_TEXT else 1
        step = length / n
        for k in range(n):
            if vertical:  # lines from the right
                right = x2 - k * step
                bbox = [right - 0.8 * step if n > 1 else x1, y1, right, y2]
            else:
                top = y1 + k * step
                bbox = [x1, top, x2, top + 0.8 * step if n > 1 else y2]
            pieces.append({"bbox": bbox, "label": label, "order": len(pieces)})
    return {**page, "boxes": pieces}


def main(argv: Sequence[str] | None = None) -> int:
    """The command line of ``benchmarks/evaluate.py``: prints one table per set of pages."""
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--pages", type=int, default=20, help="generated pages per family (default 20)")
    parser.add_argument("--seeds", choices=["tuning", "held-out", "both", "none"], default="both")
    parser.add_argument("--families", nargs="*", default=list(synthetic.FAMILIES))
    parser.add_argument("--real", nargs="*", default=[], type=Path,
                        help="page files (JSON: one page or a list; or JSON Lines) with an 'order' field per box")
    parser.add_argument("--methods", nargs="*", default=list(METHODS), choices=[*METHODS, *ALIASES],
                        help=f"methods by name or short name ({', '.join(ALIASES)}); default all")
    parser.add_argument("--lines", action="store_true",
                        help="cut the body text of generated pages into lines (line-level boxes)")
    parser.add_argument("--entity", action="store_true",
                        help="label each box of the page files by its annotated 'entity' where it has one")
    parser.add_argument("--no-separators", action="store_true",
                        help="leave out every box whose label has the role 'separator' before ordering")
    args = parser.parse_args(argv)
    args.methods = [ALIASES.get(m, m) for m in args.methods]
    seed_sets = {"tuning": synthetic.TUNING_SEEDS, "held-out": synthetic.HELD_OUT_SEEDS}
    chosen = [] if args.seeds == "none" else (["tuning", "held-out"] if args.seeds == "both" else [args.seeds])
    for which in chosen:
        seeds = seed_sets[which][:args.pages]
        groups = {f: list(synthetic.generate([f], seeds)) for f in args.families}
        if args.lines:
            groups = {f: [as_lines(page) for page in pages] for f, pages in groups.items()}
        if args.no_separators:
            groups = {f: [without_separators(page) for page in pages] for f, pages in groups.items()}
        print_table(f"generated pages{' cut into lines' if args.lines else ''}, {which} seeds {seeds.start}..{seeds.stop - 1}",
                    *evaluate(groups, args.methods))
    for path in args.real:
        pages = read_pages(path)
        if args.no_separators:
            pages = [without_separators(page) for page in pages]
        print_table(f"{path.name} ({len(pages)} pages)", *evaluate({path.stem: pages}, args.methods, args.entity))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
