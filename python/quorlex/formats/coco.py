"""COCO-style detection JSON: one page per image.

``images`` give the pages (``id``, ``width``, ``height``), ``annotations``
the boxes (``image_id``, ``bbox`` as x, y, width, height, ``category_id``,
optional ``id``) and ``categories`` the label names (``id``, ``name``). A
page's boxes are its image's annotations in file order; a box's id is the
annotation's ``id`` (its index among the image's annotations when absent).
"""

from __future__ import annotations

from collections.abc import Iterator
from typing import Any

from ._errors import LayoutError
from .._page import PageProblem, check_page, finite_number, in_float32_range, type_name

Entry = tuple[int, dict[str, Any]] | LayoutError


def looks_like_coco(document: dict[str, Any]) -> bool:
    """Whether a JSON object is a COCO document rather than one page."""
    return "images" in document and "annotations" in document and "boxes" not in document


def _array(document: dict[str, Any], key: str) -> list[Any]:
    value = document.get(key, [] if key == "categories" else None)
    if not isinstance(value, list):
        raise PageProblem(f"expected an array, got {type_name(value)}", key)
    return value


def required(item: object, where: str, key: str) -> Any:
    """``item[key]``, where ``item`` (named ``where`` in messages) must be an object holding it."""
    if not isinstance(item, dict):
        raise PageProblem(f"expected an object, got {type_name(item)}", where)
    if key not in item:
        raise PageProblem("missing", f"{where}.{key}")
    return item[key]


def hashable_id(value: object, field: str) -> int | str:
    """An image or category id: an integer or a string."""
    if isinstance(value, bool) or not isinstance(value, (int, str)):
        raise PageProblem(f"expected an integer or a string, got {type_name(value)}", field)
    return value


def corners(bbox: object, field: str) -> list[float]:
    """A COCO ``[x, y, width, height]`` as ``[x1, y1, x2, y2]``; raises `PageProblem`."""
    if not isinstance(bbox, list) or len(bbox) != 4:
        raise PageProblem("expected 4 numbers [x, y, width, height]", field)
    x, y, w, h = (finite_number(v, f"{field}[{k}]") for k, v in enumerate(bbox))
    if w < 0 or h < 0:
        raise PageProblem("width and height must not be negative", field)
    in_float32_range(x + w, f"x + width = {x + w!r}", field)
    in_float32_range(y + h, f"y + height = {y + h!r}", field)
    return [x, y, x + w, y + h]


def category_names(document: dict[str, Any]) -> dict[int | str, str]:
    """The name of each category id of a COCO document (none without ``categories``); raises `PageProblem`."""
    names: dict[int | str, str] = {}
    for i, category in enumerate(_array(document, "categories")):
        where = f"categories[{i}]"
        cid = hashable_id(required(category, where, "id"), f"{where}.id")
        name = required(category, where, "name")
        if not isinstance(name, str):
            raise PageProblem(f"expected a string, got {type_name(name)}", f"{where}.name")
        names[cid] = name
    return names


def image_pages(images: list[Any]) -> dict[int | str, int]:
    """The index in ``images`` of each image id (its first image); raises `PageProblem`."""
    page_of: dict[int | str, int] = {}
    for i, image in enumerate(images):
        where = f"images[{i}]"
        page_of.setdefault(hashable_id(required(image, where, "id"), f"{where}.id"), i)
    return page_of


def read_document(path: str, document: dict[str, Any], min_score: float | None = None) -> Iterator[Entry]:
    """Pages of a parsed COCO document, one per image, in the images' order.

    Annotations whose ``score`` is below ``min_score`` are left out (ids are
    counted before that).
    """
    try:
        images = _array(document, "images")
        annotations = _array(document, "annotations")
        categories = category_names(document)
        page_of = image_pages(images)
    except PageProblem as exc:
        yield LayoutError(path, exc.problem, field=exc.field)
        return

    boxes: list[list[dict[str, Any]]] = [[] for _ in images]
    counts = [0] * len(images)  # annotations met per image, kept or not
    problems: dict[int, PageProblem] = {}
    for i, annotation in enumerate(annotations):
        where = f"annotations[{i}]"
        try:
            image_id = hashable_id(required(annotation, where, "image_id"), f"{where}.image_id")
            if image_id not in page_of:
                raise PageProblem(f"no image has id {image_id!r}", f"{where}.image_id")
        except PageProblem as exc:
            yield LayoutError(path, exc.problem, field=exc.field)
            continue
        page = page_of[image_id]
        position = counts[page]
        counts[page] += 1
        if page in problems:
            continue
        try:
            bbox = corners(required(annotation, where, "bbox"), f"{where}.bbox")
            category_id = required(annotation, where, "category_id")
            # Arrays and objects cannot be looked up: no category has them as id.
            if isinstance(category_id, (bool, list, dict)) or category_id not in categories:
                raise PageProblem(f"no category has id {category_id!r}", f"{where}.category_id")
            if min_score is not None and "score" in annotation and \
                    finite_number(annotation["score"], f"{where}.score") < min_score:
                continue
            box: dict[str, Any] = {"id": annotation.get("id", position), "bbox": bbox, "label": categories[category_id]}
            if "score" in annotation:
                box["score"] = annotation["score"]
            boxes[page].append(box)
        except PageProblem as exc:
            problems[page] = exc

    for page, image in enumerate(images):
        if page in problems:
            yield LayoutError(path, problems[page].problem, page=page, field=problems[page].field)
            continue
        raw = {
            "width": image.get("width"),
            "height": image.get("height"),
            "boxes": boxes[page],
            "image_id": image["id"],
        }
        if "file_name" in image:
            raw["file_name"] = image["file_name"]
        try:
            yield page, check_page(raw)
        except PageProblem as exc:
            field = exc.field
            if field in ("width", "height"):
                field = f"images[{page}].{field}"
            elif field and field.startswith("boxes["):
                field = f"annotations of image {image['id']!r}, {field}"
            yield LayoutError(path, exc.problem, page=page, field=field)
