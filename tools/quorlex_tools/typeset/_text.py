"""Paragraphs of a generated document, made of words that no other paragraph uses.

Every word (every ideograph in Chinese and Japanese) appears once in a
document, so any piece of text found in a PDF names the paragraph it comes
from and its place in it. A paragraph starts with its marker, ``Q`` and four
digits (characters every font has).
"""

from __future__ import annotations

import random
import re
import unicodedata
from dataclasses import dataclass, field

#: where a paragraph is read on its page (see the package docstring)
KINDS = ("head", "body", "float", "note", "foot")

_CONSONANTS = "bdgklmnprstvz"  # no f: pdflatex would set ligatures (fi, fl, ff)
_VOWELS = "aeiou"
_ARABIC = "ابتثجحخدذرزسشصضطظعغقكلمنهوي"
_HEBREW = "אבגדהוזחטיכלמנסעפצקרשת"  # no final forms, so a word reads the same wherever it is cut
# common ideographs, shared by the Chinese and Japanese fonts
_IDEOGRAPHS = [chr(c) for c in range(0x4E00, 0x9FA6)]

MARKER = re.compile(r"Q\d{4}")
_TOKEN = re.compile(r"Q\d{4}|[\u4e00-\u9fff]|[^\W\d_]+|\d+")


@dataclass
class Paragraph:
    """One paragraph of the source, in source order."""

    index: int
    kind: str
    words: list[str]
    group: str | None = None  # the float (figure, table, box) it belongs to
    role: str = "text"  # what it is in the document: title, heading, caption, item, equation, ...

    @property
    def marker(self) -> str:
        return f"Q{self.index:04d}"


@dataclass
class Document:
    """The paragraphs of one generated document and the words they use."""

    script: str
    rng: random.Random
    paragraphs: list[Paragraph] = field(default_factory=list)
    _used: set[str] = field(default_factory=set)

    def word(self) -> str:
        """A word of the document's script that it has not used yet."""
        while True:
            if self.script == "latin":
                w = "".join(self.rng.choice(_CONSONANTS) + self.rng.choice(_VOWELS)
                            for _ in range(self.rng.choice((2, 2, 3))))
            elif self.script == "arabic":
                w = "".join(self.rng.choice(_ARABIC) for _ in range(self.rng.randint(3, 5)))
            elif self.script == "hebrew":
                w = "".join(self.rng.choice(_HEBREW) for _ in range(self.rng.randint(3, 5)))
            else:
                w = self.rng.choice(_IDEOGRAPHS)
            if w not in self._used:
                self._used.add(w)
                return w

    def add(self, kind: str, n_words: int, *, role: str = "text", group: str | None = None) -> Paragraph:
        """A new paragraph of ``n_words`` fresh words after the ones so far."""
        p = Paragraph(len(self.paragraphs), kind, [self.word() for _ in range(n_words)], group, role)
        self.paragraphs.append(p)
        return p

    def text(self, p: Paragraph, *, sentence: int = 9) -> str:
        """The paragraph as it is typeset: marker first, words in sentences."""
        if self.script in ("chinese", "japanese"):
            stop = "。"
            out = [p.marker, " "]
            for i, w in enumerate(p.words, start=1):
                out.append(w)
                if i % sentence == 0 and i < len(p.words):
                    out.append(stop if self.script == "japanese" else "，")
            out.append(stop)
            return "".join(out)
        words = list(p.words)
        if self.script == "latin":
            for i in range(0, len(words), sentence):
                words[i] = words[i].capitalize()
        out = [p.marker]
        for i, w in enumerate(words, start=1):
            out.append(w + ("." if i % sentence == 0 or i == len(words) else ""))
        if p.role in ("title", "heading", "head", "item-label"):
            out[-1] = out[-1].rstrip(".")
        return " ".join(out)


def tokens(text: str) -> list[str]:
    """The words, ideographs, markers and numbers of a piece of extracted text."""
    return _TOKEN.findall(unicodedata.normalize("NFKC", text))
