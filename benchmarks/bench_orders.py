"""Prints how long the entry functions take on synthetic pages.

Figures only; nothing is asserted. Usage: python benchmarks/bench_orders.py
"""

import random
import time

import _quorlex_core as q

L = q.SemanticLabel


def column_page(n, seed):
    """n boxes in two or three columns with a few titles, figures and bands."""
    rng = random.Random(seed)
    columns = rng.choice((2, 3))
    width = 540 / columns
    elements = []
    y = [72.0] * columns
    for i in range(n):
        c = i % columns
        x1 = 36 + c * width + 6
        h = rng.uniform(12, 60)
        r = rng.random()
        label = L.Regular if r < 0.8 else L.HorizontalTitle if r < 0.88 else L.Vision if r < 0.95 else L.CrossLayout
        x2 = x1 + width - 12 if label != L.CrossLayout else 576
        elements.append(q.Element(i, x1, y[c], x2, y[c] + h, label))
        y[c] += h + rng.uniform(4, 14)
    bottom = max(y) + 36
    return elements, (0.0, 0.0, 612.0, bottom)


def staircase(n):
    """Boxes on a diagonal with equal wide gaps: every cut peels off one box."""
    elements = [q.Element(i, i * 40.0, i * 40.0, i * 40.0 + 20.0, i * 40.0 + 20.0, L.Regular) for i in range(n)]
    return elements, (0.0, 0.0, n * 40.0, n * 40.0)


def measure(function, elements, bounds, min_seconds=0.5):
    calls = 0
    start = time.perf_counter()
    while True:
        function(elements, bounds)
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_seconds:
            return elapsed / calls


def main():
    print(f"{'page':<22}{'function':<24}{'per call':>14}{'calls/s':>12}")
    cases = [(f"columns, {n} boxes", *column_page(n, n)) for n in (10, 50, 200, 1000)]
    cases.append(("staircase, 2000 boxes", *staircase(2000)))
    for name, elements, bounds in cases:
        for function in (q.compute_order, q.compute_order_pelorin):
            seconds = measure(function, elements, bounds)
            print(f"{name:<22}{function.__name__:<24}{seconds * 1e6:>11.1f} us{1 / seconds:>12.0f}")


if __name__ == "__main__":
    main()
