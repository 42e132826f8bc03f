"""Reading order of an example page: a two-column article, through quorlex.order.

The page (US Letter, 612 x 792 points) has a running head, a title across
the top, an abstract across both columns, a picture in the left column, a
section heading and body text in two columns, a footnote across the bottom
and a page number. The boxes are listed as a layout detector might give them
(not in reading order), each with its class name. The script prints the
order of the automatic ordering (`quorlex.order`'s default) and, for
comparison, of the two other engines; last, the same page through the core
module `_quorlex_core`, which takes `Element`s with `SemanticLabel`s. Run with
--log to see the engines' records through Python's logging.
"""

import argparse
import logging

import numpy as np

import quorlex

# box (x1, y1, x2, y2), class name, what the box holds
PAGE = [
    ((316, 410, 540, 690), "Text", "right column, paragraph 2"),
    ((72, 60, 540, 96), "Title", "title"),
    ((72, 190, 296, 300), "Text", "left column, paragraph 1"),
    ((316, 190, 540, 220), "Section-header", "right column, section heading"),
    ((72, 110, 540, 170), "Text", "abstract"),
    ((72, 310, 296, 450), "Picture", "picture"),
    ((72, 460, 296, 690), "Text", "left column, paragraph 2"),
    ((316, 230, 540, 400), "Text", "right column, paragraph 1"),
    ((72, 710, 540, 740), "Footnote", "footnote"),
    ((72, 30, 540, 45), "Page-header", "running head"),
    ((296, 755, 316, 770), "Page-footer", "page number"),
]
PAGE_SIZE = (612.0, 792.0)


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--log", action="store_true", help="print the engines' debug records")
    args = parser.parse_args()
    if args.log:
        logging.basicConfig(level=logging.DEBUG, format="%(name)s %(levelname)s %(message)s")

    boxes = np.array([box for box, _, _ in PAGE], dtype=np.float64)
    labels = [label for _, label, _ in PAGE]
    what = [text for _, _, text in PAGE]

    order = quorlex.order(boxes, labels, page=PAGE_SIZE)
    print(f"quorlex.order(boxes, labels, page={PAGE_SIZE}): {order.tolist()}")
    for position, index in enumerate(order, start=1):
        print(f"  {position:2}. {what[index]} ({labels[index]})")
    for engine in ("reference", "density"):
        print(f"engine={engine!r}: {quorlex.order(boxes, labels, page=PAGE_SIZE, engine=engine).tolist()}")

    # The core module: Elements with ids and SemanticLabels, the page as x1, y1, x2, y2.
    import _quorlex_core as core

    semantic = {"Title": core.SemanticLabel.HorizontalTitle, "Picture": core.SemanticLabel.Vision,
                "Footnote": core.SemanticLabel.CrossLayout}
    elements = [core.Element(index, *box, semantic.get(label, core.SemanticLabel.Regular))
                for index, (box, label, _) in enumerate(PAGE)]
    print(f"_quorlex_core.compute_order(elements, (0, 0, *PAGE_SIZE)): "
          f"{core.compute_order(elements, (0.0, 0.0, *PAGE_SIZE))}")


if __name__ == "__main__":
    main()
