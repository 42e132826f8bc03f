"""Reading order of a bundled example page: a two-column article.

The page (US Letter, 612 x 792 points) has a title across the top, an
abstract band across both columns, a figure in the left column, body text in
two columns and a footnote band across the bottom. The script prints the
order that both engines give. Run with --log to see every decision the
engines log through Python's logging.
"""

import argparse
import logging

import _quorlex_core as q

L = q.SemanticLabel

# id, name, box (x1, y1, x2, y2), label
PAGE = [
    (1, "title", (72, 60, 540, 96), L.HorizontalTitle),
    (2, "abstract", (72, 110, 540, 170), L.Regular),
    (3, "left column, paragraph 1", (72, 190, 296, 300), L.Regular),
    (4, "figure", (72, 310, 296, 450), L.Vision),
    (5, "left column, paragraph 2", (72, 460, 296, 690), L.Regular),
    (6, "right column, paragraph 1", (316, 190, 540, 400), L.Regular),
    (7, "right column, paragraph 2", (316, 410, 540, 690), L.Regular),
    (8, "footnote band", (72, 710, 540, 740), L.CrossLayout),
]
PAGE_BOUNDS = (0.0, 0.0, 612.0, 792.0)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", action="store_true", help="print the engines' debug records")
    args = parser.parse_args()
    if args.log:
        logging.basicConfig(level=logging.DEBUG, format="%(name)s %(levelname)s %(message)s")

    names = {id_: name for id_, name, _, _ in PAGE}
    elements = [q.Element(id_, *box, label) for id_, _, box, label in PAGE]

    for title, function in (
        ("reference engine (compute_order)", q.compute_order),
        ("density-aware sorter (compute_order_pelorin)", q.compute_order_pelorin),
    ):
        order = function(elements, PAGE_BOUNDS)
        print(f"{title}: {order}")
        for position, id_ in enumerate(order, start=1):
            print(f"  {position}. {names[id_]}")


if __name__ == "__main__":
    main()
