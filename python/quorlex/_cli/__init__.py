"""The ``quorlex`` command line: ``quorlex order``, ``quorlex draw`` and ``quorlex text``.

Machine-readable output (JSON Lines, text, pictures) goes to stdout or the
``-o`` file; everything for people (problems, progress, log records) goes
to stderr. Pages are numbered from 1 everywhere on the command line, as PDF
viewers number them: in ``--pages``, in the ``"page"`` of output lines, in
messages and in drawings' titles. A bad input file gives one line
``quorlex: PATH: what is wrong (where)`` and the run goes on with the other
files; the exit status is then 2 (1 with ``--keep-going``, which also
writes the ``-o`` file). A bad argument is reported by the subcommand's
parser (its usage, then one line ``quorlex order: error: ...``), also with
exit status 2.

One module per command (`order`, `draw`, `text`); `runner` runs order and
text over many files; `command` holds the parser and `main`.
"""

from .command import build_parser, main

__all__ = ["build_parser", "main"]
