"""How well each ordering reads pages whose reading order is known.

    python benchmarks/evaluate.py                       # tuning and held-out seeds
    python benchmarks/evaluate.py --pages 20 --seeds held-out
    python benchmarks/evaluate.py --real examples/real-pages/*.jsonl
    python benchmarks/evaluate.py --lines --methods density auto   # line-level boxes

The work is done by ``quorlex_tools.evaluation`` (install it with
``pip install -e tools``), which describes the table and its rows.
"""

from quorlex_tools.evaluation import main

if __name__ == "__main__":
    raise SystemExit(main())
