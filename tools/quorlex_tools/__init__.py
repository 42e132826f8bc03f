"""Tools of the quorlex project that are not part of the package.

``synthetic``
    Generated pages whose reading order is known.
``scoring``
    Kendall tau and BLEU-4 of an order against the known one.
``evaluation``
    Orderings run over sets of generated or real pages, and their tables
    (``benchmarks/evaluate.py`` is its command line).
``dump_corpus``
    Records every order and log record of a fixed set of pages and compares
    a later build against the record.
``golden``
    The golden orders of the automatic ordering that the tests compare with.
"""
