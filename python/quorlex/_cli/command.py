"""The ``quorlex`` command: its parser, and `main`, which runs a subcommand."""

from __future__ import annotations

import argparse
import os
import sys
from collections.abc import Sequence
from concurrent.futures import BrokenExecutor

from . import draw, order, text
from .reporting import EXIT_FAILED, PROG


class _VersionAction(argparse.Action):
    """``--version``: prints the installed version and exits, as argparse's own action does, but
    looks the version up only then (reading the package's metadata is slow to import)."""

    def __init__(self, option_strings: Sequence[str], dest: str = argparse.SUPPRESS,
                 default: str = argparse.SUPPRESS, help: str = "show program's version number and exit") -> None:
        super().__init__(option_strings, dest, nargs=0, default=default, help=help)

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: object,
                 option_string: str | None = None) -> None:
        from .. import __version__

        sys.stdout.write(f"{PROG} {__version__}\n")
        parser.exit()


def build_parser() -> argparse.ArgumentParser:
    """The argument parser of the ``quorlex`` command."""
    parser = argparse.ArgumentParser(prog=PROG, description="Reading order of the layout boxes of document pages.")
    parser.add_argument("--version", action=_VersionAction)
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    order.add_parser(commands)
    draw.add_parser(commands)
    text.add_parser(commands)
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    """Run the ``quorlex`` command; returns the exit status.

    Parameters
    ----------
    argv : sequence of str, optional
        The arguments after the program's name; by default ``sys.argv[1:]``.

    Returns
    -------
    int
        0 when everything was done, 1 when some files or pages failed and
        ``--keep-going`` wrote the others (or a worker process died), 2 for
        failed input or bad arguments, 130 when interrupted.
    """
    parser = build_parser()
    args, unrecognized = parser.parse_known_args(argv)
    # Problems with the arguments found from here on are reported by the
    # subcommand's parser, which prints its own usage line as argparse does.
    command_parser: argparse.ArgumentParser = args.command_parser
    if unrecognized:
        command_parser.error(f"unrecognized arguments: {' '.join(unrecognized)}")
    try:
        status: int = args.run(args, command_parser)
    except KeyboardInterrupt:
        print(f"{PROG}: interrupted", file=sys.stderr)
        return 130
    except BrokenExecutor as exc:  # a process pool's BrokenProcessPool is one
        print(f"{PROG}: a worker process died: {exc}", file=sys.stderr)
        return 1
    except BrokenPipeError:
        # The reader of stdout went away (for example `| head`); stop quietly.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return EXIT_FAILED
    return status
