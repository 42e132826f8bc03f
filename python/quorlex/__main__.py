"""``python -m quorlex``: the command line."""

from quorlex._cli import main

raise SystemExit(main())
