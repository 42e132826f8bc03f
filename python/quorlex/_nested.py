"""Boxes that nest: words read within their lines, lines within their regions.

A page read below its regions (``load_pages(path, level="word")``, or
``level="line"`` with ``within_regions=True``) says how its boxes nest in
``"nesting"``: the box keys that name their containers, outermost first
(``["region", "line"]``: each word names its region and its line). The
boxes of one container are read together: the containers are ordered as
boxes of their own (each the box holding its members, with their label),
and the members of each in turn, the innermost with the engine as any
boxes are. Words are always read within their lines: ordered freely, the
words of two columns' lines side by side would run into one another.

A box without the key is a container of its own (a picture among lines).
"""

from __future__ import annotations

from collections.abc import Collection, Mapping, Sequence
from typing import Any

from ._page import page_parts

__all__ = ["NESTING", "NESTING_KEYS", "nesting_of", "nested_order", "nested_blocks"]

#: The page key that names how its boxes nest.
NESTING = "nesting"
#: The containers a page can nest its boxes in, outermost first, and how their members' texts join.
NESTING_KEYS = {"region": "\n", "line": " "}


def nesting_of(page: Mapping[str, Any]) -> list[str]:
    """The container keys of ``page``, outermost first (empty for boxes that do not nest)."""
    keys = page.get(NESTING)
    if keys is None:
        return []
    if not isinstance(keys, (list, tuple)) or any(key not in NESTING_KEYS for key in keys):
        raise ValueError(f"{NESTING}: expected a list of {', '.join(map(repr, NESTING_KEYS))}, got {keys!r}")
    return list(keys)


def _groups(boxes: Sequence[Mapping[str, Any]], members: Sequence[int], key: str) -> list[list[int]]:
    """``members`` grouped by their ``key``, groups in the order of their first member; a box
    without the key alone."""
    groups: dict[Any, list[int]] = {}
    for i in members:
        name = boxes[i].get(key)
        groups.setdefault(("box", i) if name is None else ("named", name), []).append(i)
    return list(groups.values())


def _container(boxes: Sequence[Mapping[str, Any]], group: list[int], key: str, number: int) -> dict[str, Any]:
    """The box standing for a group (its members in reading order): the box holding them, their
    label (lines grouped into a region read as a paragraph, a block of its own, not as one more line
    to chain), their text."""
    from ._labels import LABEL_ROLES, normalize_label_name

    label = boxes[group[0]].get("label", "Regular")
    if key == "region" and isinstance(label, str) and LABEL_ROLES.get(normalize_label_name(label)) == "line":
        label = "TextRegion"
    if len(group) == 1:
        return {**boxes[group[0]], "id": number, "label": label}
    corners = [boxes[i]["bbox"] for i in group]
    bbox = [min(min(c[0], c[2]) for c in corners), min(min(c[1], c[3]) for c in corners),
            max(max(c[0], c[2]) for c in corners), max(max(c[1], c[3]) for c in corners)]
    box: dict[str, Any] = {"id": number, "bbox": bbox, "label": label}
    texts = [text for i in group if (text := _text(boxes, i)) is not None]
    if texts:
        box["text"] = NESTING_KEYS[key].join(texts)
    return box


def _text(boxes: Sequence[Mapping[str, Any]], i: int) -> str | None:
    """The ``"text"`` of box ``i``, or None; a text that is not a string is a TypeError, as for any page."""
    text = boxes[i].get("text")
    if text is not None and not isinstance(text, str):
        raise TypeError(f"expected a string, got {type(text).__name__} (boxes[{i}].text)")
    return text


def _reduced(page: Mapping[str, Any], keys: list[str], options: dict[str, Any]
             ) -> tuple[dict[str, Any], list[list[int]]]:
    """``page`` with its outermost containers as its boxes, and each container's members (indices
    of ``page``'s boxes) in reading order."""
    boxes = page["boxes"]
    groups = []
    for group in _groups(boxes, range(len(boxes)), keys[0]):
        if len(group) > 1:
            inner = {**page, "boxes": [boxes[i] for i in group], NESTING: keys[1:]}
            group = [group[i] for i in _order_indices(inner, options)]
        groups.append(group)
    containers = [_container(boxes, group, keys[0], k) for k, group in enumerate(groups)]
    reduced = {key: value for key, value in page.items() if key != NESTING}
    reduced["boxes"] = containers
    return reduced, groups


def _order_indices(page: Mapping[str, Any], options: dict[str, Any]) -> list[int]:
    """The indices of ``page``'s boxes in reading order, nested as the page says."""
    keys = nesting_of(page)
    if not keys:
        from ._batch import order_page

        numbered = {key: value for key, value in page.items() if key != NESTING}
        numbered["boxes"] = [{**box, "id": k} for k, box in enumerate(page["boxes"])]
        return [int(i) for i in order_page(numbered, options)]
    reduced, groups = _reduced(page, keys, options)
    return [i for k in _order_indices(reduced, options) for i in groups[k]]


def nested_order(page: Mapping[str, Any], options: dict[str, Any]) -> list[Any]:
    """The ids of a nesting page's boxes in reading order; ``options`` go to :func:`quorlex.order`."""
    page_parts(page)  # checked as any page is, before its boxes are grouped
    boxes = page["boxes"]
    return [boxes[i].get("id", i) for i in _order_indices(page, options)]


def nested_blocks(page: Mapping[str, Any], options: Mapping[str, Any], drop: Collection[str] = (), *,
                  keep_lines: bool = False) -> list[Any] | None:
    """:func:`quorlex._text.page_blocks` of a nesting page: the blocks of its outermost containers
    (a region is one block; lines are chained into blocks as the automatic ordering reads them),
    each with the ids of the boxes in it in reading order."""
    from ._text import page_blocks

    page_parts(page)
    keys = nesting_of(page)
    ordering = dict(options)
    reduced, groups = _reduced(page, keys, ordering)
    blocks = page_blocks(reduced, ordering, drop, keep_lines=keep_lines)
    if blocks is None:
        return None
    boxes = page["boxes"]
    for block in blocks:
        block["ids"] = [boxes[i].get("id", i) for k in block["ids"] for i in groups[k]]
    return blocks
