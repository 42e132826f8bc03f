"""What layout detectors write: COCO results lists and OmniDocBench-style pages.

A **COCO results list** is a JSON array of detections, ``{"image_id": 3,
"category_id": 1, "bbox": [x, y, width, height], "score": 0.97}``, as
detection toolkits write them. It names neither its classes nor its
images' sizes: those come from a COCO annotation file (its ``categories``
and, where it has them, its ``images``), given as :class:`Categories`.
Detections are grouped into one page per ``image_id``, the pages in the
order in which their first detection comes in the list; a box's id is its
position among its image's detections in the list (from 0), and its label
the category's name, or without categories the class id as a string
(``"3"``, which a ``label_map`` can map). Without an image of that id among
the categories' images the page has no size: it is the extent of its boxes.

An **OmniDocBench-style page** is ``{"layout_dets": [...], "page_info":
{"width": W, "height": H, "image_path": ...}}`` (a file holds one page or
a list of them), each entry ``{"category_type": "title", "poly": [x1, y1,
..., x4, y4], ...}``: its bbox is the extent of the polygon's corners, its
label the ``category_type`` (or, for detectors that write class ids, the
``category_id`` named as above) and its id the entry's ``anno_id`` when
every entry of the page has one, else its position on the page. Every other
key (``text``, ``order``, ``ignore``, ...) is kept on the box, and entries
marked ``"ignore": true`` are boxes like the others: they stand on the page,
and the key tells them apart for whoever reads the order.

Where a minimum score is given, a detection (of any of these shapes, COCO
annotations included) whose ``score`` is below it is left out; one without
a score is kept. Ids are given before that, so a box keeps its id whatever
the threshold.
"""

from __future__ import annotations

import os
from collections.abc import Iterator, Mapping
from dataclasses import dataclass, field
from typing import Any

from . import coco
from ._errors import LayoutError
from .._page import PageProblem, check_id, check_page, finite_number, type_name

Entry = tuple[int, dict[str, Any]] | LayoutError

# The keys that mark each shape, for telling them apart by content.
_RESULT_KEYS = ("image_id", "category_id", "bbox")
_OMNIDOCBENCH_KEY = "layout_dets"


#: What the command line notes, once a file, for pages of images whose sizes are not given.
UNSIZED_IMAGES = ("the images' sizes are not given: each page is the extent of its boxes (--categories FILE "
                  "gives them for COCO results lists)")


def unsized_image(page: dict[str, Any]) -> bool:
    """Whether a page is an image's detections without the image's size (read as the extent of its boxes)."""
    return "image_id" in page and page.get("width") is None


@dataclass(frozen=True)
class Categories:
    """The class names and the images of a COCO annotation file, for the detections that name neither."""

    #: The name of each class id.
    names: Mapping[int | str, str]
    #: Each image by its id (``width``, ``height``, ``file_name``, ...); may be empty.
    images: Mapping[int | str, Mapping[str, Any]] = field(default_factory=dict)

    @classmethod
    def read(cls, path: str | os.PathLike[str]) -> Categories:
        """The ``categories`` (and ``images``) of a COCO annotation file; raises :class:`LayoutError`."""
        # the package's readers dispatch to this module: theirs are imported when used
        from . import os_problem
        from .quorlex_json import parse_json

        path = os.fspath(path)
        try:
            with open(path, "rb") as file:
                document = parse_json(path, file.read())
        except OSError as exc:
            raise LayoutError(path, os_problem(exc)) from None
        if not isinstance(document, dict) or not isinstance(document.get("categories"), list):
            raise LayoutError(path, 'not a COCO annotation file: expected an object with a "categories" list')
        try:
            names = coco.category_names(document)
            images = document.get("images", [])
            if not isinstance(images, list):
                raise PageProblem(f"expected an array, got {type_name(images)}", "images")
            by_id = {key: images[index] for key, index in coco.image_pages(images).items()}
        except PageProblem as exc:
            raise LayoutError(path, exc.problem, field=exc.field) from None
        return cls(names, by_id)

    @classmethod
    def of(cls, value: object) -> Categories | None:
        """``value`` as categories: a COCO annotation file's path, a mapping of class ids to names, or None."""
        if value is None or isinstance(value, Categories):
            return value
        if isinstance(value, (str, os.PathLike)):
            return cls.read(value)
        if isinstance(value, Mapping) and all(isinstance(name, str) for name in value.values()):
            return cls(dict(value))
        raise TypeError(
            "categories must be the path of a COCO annotation file or a mapping of class ids to names, "
            f"not {type(value).__name__}"
        )


@dataclass(frozen=True)
class DetectionOptions:
    """How detections are read: the categories that name them, and the lowest score kept."""

    categories: Categories | None = None
    min_score: float | None = None


def is_detection(item: object) -> bool:
    """Whether a JSON value is one detection of a COCO results list."""
    return isinstance(item, dict) and all(key in item for key in _RESULT_KEYS) and "boxes" not in item


def is_omnidocbench_page(raw: object) -> bool:
    """Whether a JSON value is one OmniDocBench-style page rather than a quorlex page."""
    return isinstance(raw, dict) and _OMNIDOCBENCH_KEY in raw and "boxes" not in raw


def _score_kept(item: dict[str, Any], where: str, min_score: float | None) -> bool:
    """Whether a detection's score (none counts as kept) reaches ``min_score``."""
    if min_score is None or "score" not in item:
        return True
    return finite_number(item["score"], f"{where}.score") >= min_score


def _label(class_id: object, where: str, categories: Categories | None) -> str:
    """The label of a class id: its category's name, or the id itself without categories."""
    key = coco.hashable_id(class_id, where)
    if categories is None:
        return str(key)
    if key not in categories.names:
        raise PageProblem(f"no category has id {key!r}", where)
    return categories.names[key]


def _image_page(image_id: int | str, where: str, categories: Categories | None) -> dict[str, Any]:
    """A page of results for ``image_id``, with the size and file name of its image where known."""
    page: dict[str, Any] = {"image_id": image_id}
    if categories is None or not categories.images:
        return page
    image = categories.images.get(image_id)
    if image is None:
        raise PageProblem(f"no image of the categories has id {image_id!r}", where)
    for key in ("width", "height", "file_name"):
        if key in image:
            page[key] = image[key]
    return page


def read_results(path: str, document: list[Any], options: DetectionOptions) -> Iterator[Entry]:
    """Pages of a COCO results list, one per image, in the order of their first detection."""
    pages: dict[int | str, dict[str, Any]] = {}
    wheres: dict[int | str, list[str]] = {}  # each page's boxes, as the list names them
    counts: dict[int | str, int] = {}  # detections met per image, kept or not
    problems: dict[int | str, PageProblem] = {}
    for i, item in enumerate(document):
        where = f"results[{i}]"
        try:
            image_id = coco.hashable_id(coco.required(item, where, "image_id"), f"{where}.image_id")
        except PageProblem as exc:
            yield LayoutError(path, exc.problem, field=exc.field)
            continue
        position = counts.get(image_id, 0)
        counts[image_id] = position + 1
        if image_id not in pages:
            pages[image_id] = {"boxes": []}
            wheres[image_id] = []
            try:
                pages[image_id].update(_image_page(image_id, f"{where}.image_id", options.categories))
            except PageProblem as exc:
                problems[image_id] = exc
        if image_id in problems:
            continue
        try:
            bbox = coco.corners(coco.required(item, where, "bbox"), f"{where}.bbox")
            label = _label(coco.required(item, where, "category_id"), f"{where}.category_id", options.categories)
            if not _score_kept(item, where, options.min_score):
                continue
        except PageProblem as exc:
            problems[image_id] = exc
            continue
        box = {key: value for key, value in item.items() if key not in ("image_id", "id")}
        box.update(id=position, bbox=bbox, label=label)
        pages[image_id]["boxes"].append(box)
        wheres[image_id].append(where)

    for index, (image_id, raw) in enumerate(pages.items()):
        if image_id in problems:
            yield LayoutError(path, problems[image_id].problem, page=index, field=problems[image_id].field)
            continue
        try:
            yield index, check_page(raw)
        except PageProblem as exc:
            found = exc.field
            if found and found.startswith("boxes["):  # named as the list names it
                k = int(found[6:found.index("]")])
                found = wheres[image_id][k] + found[found.index("]") + 1:]
            yield LayoutError(path, exc.problem, page=index, field=found)


def _poly_bbox(poly: object, field_name: str) -> list[float]:
    """The extent of a polygon given as x1, y1, x2, y2, ... (two corners at least)."""
    if not isinstance(poly, list) or len(poly) < 4 or len(poly) % 2:
        raise PageProblem("expected the corners of a polygon: x1, y1, x2, y2, ... (8 numbers for 4)", field_name)
    values = [finite_number(v, f"{field_name}[{k}]") for k, v in enumerate(poly)]
    xs, ys = values[0::2], values[1::2]
    return [min(xs), min(ys), max(xs), max(ys)]


def omnidocbench_page(raw: dict[str, Any], options: DetectionOptions) -> dict[str, Any]:
    """One OmniDocBench-style page in the quorlex page format; raises `PageProblem`."""
    entries = raw[_OMNIDOCBENCH_KEY]
    if not isinstance(entries, list):
        raise PageProblem(f"expected an array, got {type_name(entries)}", _OMNIDOCBENCH_KEY)
    info = raw.get("page_info", {})
    if not isinstance(info, dict):
        raise PageProblem(f"expected an object, got {type_name(info)}", "page_info")
    # the file's own ids where every entry has one, else positions: never a mix that could collide
    own_ids = all(isinstance(entry, dict) and "anno_id" in entry for entry in entries)
    boxes = []
    for k, entry in enumerate(entries):
        where = f"{_OMNIDOCBENCH_KEY}[{k}]"
        bbox = _poly_bbox(coco.required(entry, where, "poly"), f"{where}.poly")
        if "category_type" in entry:
            label = entry["category_type"]
            if not isinstance(label, str):
                raise PageProblem(f"expected a string, got {type_name(label)}", f"{where}.category_type")
        elif "category_id" in entry:  # a detector's output, by class id
            label = _label(entry["category_id"], f"{where}.category_id", options.categories)
        else:
            raise PageProblem("missing", f"{where}.category_type")
        if not _score_kept(entry, where, options.min_score):
            continue
        box_id = check_id(entry["anno_id"], f"{where}.anno_id") if own_ids else k
        boxes.append({**entry, "id": box_id, "bbox": bbox, "label": label})
    page = {key: value for key, value in raw.items() if key != _OMNIDOCBENCH_KEY}
    page["width"], page["height"] = info.get("width"), info.get("height")
    page["boxes"] = boxes
    try:
        return check_page(page)
    except PageProblem as exc:
        if exc.field in ("width", "height"):
            exc.field = f"page_info.{exc.field}"
        raise


def read_omnidocbench(path: str, pages: list[Any], options: DetectionOptions) -> Iterator[Entry]:
    """The OmniDocBench-style pages of a file, in file order."""
    for index, raw in enumerate(pages):
        try:
            if not isinstance(raw, dict):
                raise PageProblem(f"a page must be an object, got {type_name(raw)}")
            if _OMNIDOCBENCH_KEY not in raw:
                raise PageProblem(f'no "{_OMNIDOCBENCH_KEY}" list')
            yield index, omnidocbench_page(raw, options)
        except PageProblem as exc:
            yield LayoutError(path, exc.problem, page=index, field=exc.field)
