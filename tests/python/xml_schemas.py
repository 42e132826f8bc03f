"""The XML schemas that written layout files are checked against (see data/schemas/README.md)."""

from functools import cache
from pathlib import Path
from typing import Any

import lxml.etree  # type: ignore[import-untyped, unused-ignore]

SCHEMAS = Path(__file__).resolve().parent / "data" / "schemas"


class _OfflineXLink(lxml.etree.Resolver):  # type: ignore[misc]
    """Answers the XLink schema's public address, which ALTO imports, with the copy here."""

    def resolve(self, system_url: str, public_id: str, context: Any) -> Any:
        if system_url.endswith("xlink.xsd"):
            return self.resolve_filename(str(SCHEMAS / "xlink-1999-simple.xsd"), context)
        return None


@cache
def schema(name: str) -> lxml.etree.XMLSchema:
    """The schema in ``data/schemas/NAME``."""
    parser = lxml.etree.XMLParser()
    parser.resolvers.add(_OfflineXLink())
    return lxml.etree.XMLSchema(lxml.etree.parse(str(SCHEMAS / name), parser))


def schema_errors(document: bytes, name: str) -> list[str]:
    """What is wrong with ``document`` by the schema ``name``: nothing when it is valid."""
    checked = schema(name)
    if checked.validate(lxml.etree.fromstring(document)):
        return []
    return [f"line {error.line}: {error.message}" for error in checked.error_log]
