"""The quorlex command line, run as users run it."""

from typing import Any
import fcntl
import json
import os
import pty
import random
import re
import signal
import struct
import subprocess
import sys
import termios
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

import quorlex
from quorlex._cli import main, runner
from pdf_files import Page, Text, write_pdf

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "pages"
PAGE: dict[str, Any] = {"width": 100, "height": 100, "boxes": [{"id": 5, "bbox": [0, 50, 40, 60]}, {"id": 6, "bbox": [0, 0, 40, 10]}]}


def run(*args: object, **kwargs: Any) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", *map(str, args)], capture_output=True, text=True,
                          timeout=120, **kwargs)


def lines(text: str) -> list[Any]:
    return [json.loads(line) for line in text.splitlines()]


def expected_lines(paths: list[str]) -> list[dict[str, Any]]:
    out = []
    for path in paths:
        for k, page in enumerate(quorlex.load_pages(path), start=1):
            out.append({"source": str(path), "page": k, "order": next(quorlex.order_pages([page]))})
    return out


@pytest.fixture
def files(tmp_path: Path) -> Path:
    (tmp_path / "good.json").write_text(json.dumps([PAGE, PAGE]))
    (tmp_path / "bad.jsonl").write_text(json.dumps(PAGE) + "\n{oops\n" + json.dumps(PAGE) + "\n")
    (tmp_path / "label.json").write_text(json.dumps({"boxes": [{"bbox": [0, 0, 1, 1], "label": "Mystery"}]}))
    return tmp_path


def test_orders_the_bundled_examples(capsys: pytest.CaptureFixture[str]) -> None:
    assert main(["order", str(EXAMPLES)]) == 0
    out, err = capsys.readouterr()
    paths = sorted(str(p) for p in EXAMPLES.rglob("*") if p.suffix in (".json", ".jsonl", ".xml"))
    assert len(paths) == 4 and err == ""
    assert lines(out) == expected_lines(paths)


def test_bad_files_are_reported_and_the_rest_is_ordered(files: Path) -> None:
    missing = files / "missing.json"
    result = run("order", files / "good.json", missing, files / "bad.jsonl", files / "label.json")
    assert result.returncode == 2
    assert result.stderr.splitlines() == [
        f"quorlex: {missing}: no such file",
        f"quorlex: {files / 'bad.jsonl'}: malformed JSON: Expecting property name enclosed in double quotes "
        "(page 2, line 2, column 2)",
        UNKNOWN_WARNING.format(files / "label.json", "Mystery"),
    ]
    assert [(d["source"], d["page"], d["order"]) for d in lines(result.stdout)] == [
        (str(files / "good.json"), 1, [6, 5]), (str(files / "good.json"), 2, [6, 5]),
        (str(files / "bad.jsonl"), 1, [6, 5]), (str(files / "bad.jsonl"), 3, [6, 5]),
        (str(files / "label.json"), 1, [0]),
    ]


UNKNOWN_WARNING = "quorlex: {}: warning: unknown label name {!r}, read as text (--strict-labels makes it an error)"


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_unknown_label_names_are_text_with_one_warning_each_unless_strict(tmp_path: Path, jobs: str) -> None:
    page = {"width": 100, "height": 100, "boxes": [
        {"id": "a", "bbox": [0, 50, 40, 60], "label": "Sidebar"}, {"id": "b", "bbox": [0, 0, 40, 10], "label": "Sidebar"},
        {"id": "c", "bbox": [0, 70, 40, 80], "label": "Ornament"}, {"id": "d", "bbox": [0, 85, 40, 95], "label": "Text"},
    ]}
    for k in range(3):
        (tmp_path / f"p{k}.jsonl").write_text((json.dumps(page) + "\n") * 2)
    result = run("order", tmp_path, "--jobs", jobs)
    assert result.returncode == 0
    assert result.stderr.splitlines() == [UNKNOWN_WARNING.format(tmp_path / "p0.jsonl", name) for name in ("Ornament", "Sidebar")]
    assert [d["order"] for d in lines(result.stdout)] == [["b", "a", "c", "d"]] * 6
    strict = run("order", tmp_path / "p1.jsonl", "--strict-labels", "--jobs", jobs)
    assert strict.returncode == 2 and strict.stdout == ""
    assert strict.stderr.splitlines() == [
        f"quorlex: {tmp_path / 'p1.jsonl'}: " + str(label_error("Sidebar")) + f" (page {k})" for k in (1, 2)
    ]


def label_error(name: str = "Mystery") -> ValueError:
    with pytest.raises(ValueError) as raised:
        quorlex.order([[0, 0, 1, 1]], [name])
    return raised.value


def test_output_file_is_written_whole_or_not_at_all(files: Path, capsys: pytest.CaptureFixture[str]) -> None:
    out = files / "out" / "result.jsonl"
    out.parent.mkdir()
    assert main(["order", str(files / "good.json"), "-o", str(out)]) == 0
    assert [d["page"] for d in lines(out.read_text())] == [1, 2]
    before = out.read_text()
    assert main(["order", str(files / "good.json"), str(files / "bad.jsonl"), "-o", str(out)]) == 2
    assert out.read_text() == before
    fresh = files / "out" / "fresh.jsonl"
    assert main(["order", str(files / "bad.jsonl"), "-o", str(fresh)]) == 2
    assert not fresh.exists()
    assert sorted(os.listdir(out.parent)) == ["result.jsonl"]  # no temporary file left behind
    # A target that cannot be replaced (a directory) is reported, not raised.
    assert main(["order", str(files / "good.json"), "-o", str(out.parent)]) == 2
    assert capsys.readouterr().err.endswith(f"quorlex: {out.parent}: cannot write: Is a directory\n")
    assert sorted(os.listdir(out.parent)) == ["result.jsonl"]


def test_output_through_a_link_or_into_a_pipe(files: Path) -> None:
    # a link is written through and stays a link; a named pipe (as /dev/null
    # or a terminal, no regular file) is written to, not replaced
    real = files / "real.jsonl"
    real.write_text("old\n")
    link = files / "link.jsonl"
    link.symlink_to(real)
    assert main(["order", str(files / "good.json"), "-o", str(link)]) == 0
    assert link.is_symlink() and [d["page"] for d in lines(real.read_text())] == [1, 2]
    pipe = files / "pipe"
    os.mkfifo(pipe)
    reader = subprocess.Popen(["cat", str(pipe)], stdout=subprocess.PIPE, text=True)
    try:
        assert main(["order", str(files / "good.json"), "-o", str(pipe)]) == 0
        got, _ = reader.communicate(timeout=60)
    finally:
        reader.kill()
    assert [d["page"] for d in lines(got)] == [1, 2]
    assert pipe.is_fifo() and not any(f.name.endswith(".tmp") for f in files.iterdir())


@pytest.mark.parametrize("keep_going", [False, True])
@pytest.mark.parametrize("to_file", [False, True])
def test_keep_going_writes_the_pages_that_could_be_ordered(files: Path, keep_going: bool, to_file: bool) -> None:
    empty = files / "empty.json"
    empty.write_text("")
    duplicate = files / "duplicate.json"
    duplicate.write_text(json.dumps([PAGE, {"boxes": [{"id": 1, "bbox": [0, 0, 1, 1]}, {"id": 1, "bbox": [0, 2, 1, 3]}]}]))
    out = files / "out" / "result.jsonl"
    out.parent.mkdir()
    result = run("order", files / "good.json", empty, files / "bad.jsonl", duplicate,
                 *(["--keep-going"] if keep_going else []), *(["-o", out] if to_file else []))
    problems = [
        f"quorlex: {empty}: not a layout file: expected quorlex JSON or JSON Lines, COCO, detector results, "
        "PAGE-XML, ALTO, hOCR, PDF",
        f"quorlex: {files / 'bad.jsonl'}: malformed JSON: Expecting property name enclosed in double quotes "
        "(page 2, line 2, column 2)",
        f"quorlex: {duplicate}: duplicate id 1 (first at boxes[0]) (page 2, boxes[1].id)",
    ]
    if to_file and not keep_going:  # as without the option: nothing written
        assert result.returncode == 2 and result.stdout == ""
        assert result.stderr.splitlines() == problems + [
            f"quorlex: {out}: not written, because of the problems above "
            "(--keep-going writes the pages that could be ordered)"]
        assert os.listdir(out.parent) == []
        return
    assert result.returncode == (1 if keep_going else 2)
    assert result.stderr.splitlines() == problems
    written = out.read_text() if to_file else result.stdout
    assert [(Path(d["source"]).name, d["page"], d["order"]) for d in lines(written)] == [
        ("good.json", 1, [6, 5]), ("good.json", 2, [6, 5]), ("bad.jsonl", 1, [6, 5]), ("bad.jsonl", 3, [6, 5]),
        ("duplicate.json", 1, [6, 5]),
    ]
    assert os.listdir(out.parent) == (["result.jsonl"] if to_file else [])


def test_jobs_gives_the_same_output_in_the_same_order(tmp_path: Path) -> None:
    for k in range(40):
        (tmp_path / f"p{k:02}.json").write_text(json.dumps({**PAGE, "boxes": PAGE["boxes"][: 1 + k % 2]}))
    serial = run("order", tmp_path, "--jobs", "1", "--engine", "density")
    parallel = run("order", tmp_path, "--jobs", "2", "--engine", "density")
    assert serial.returncode == parallel.returncode == 0
    assert parallel.stdout == serial.stdout and len(serial.stdout.splitlines()) == 40


def many_pages(count: int, seed: int = 1) -> list[dict[str, Any]]:
    """Pages of 30 scattered boxes, which take the workers a while."""
    rng = random.Random(seed)
    pages = []
    for _ in range(count):
        boxes = []
        for i in range(30):
            x, y = rng.uniform(0, 500), rng.uniform(0, 700)
            boxes.append({"id": i, "bbox": [x, y, x + rng.uniform(1, 200), y + rng.uniform(1, 80)]})
        pages.append({"width": 800, "height": 900, "boxes": boxes})
    return pages


def _ctrl_c_heard() -> None:
    """Run in the child before the command starts: SIGINT handled by default and not blocked."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})


@pytest.mark.parametrize("layout", ["small files", "one large file"])
def test_ctrl_c_with_workers_says_interrupted_and_leaves_no_file(tmp_path: Path, layout: str) -> None:
    pages = [json.dumps(page) + "\n" for page in many_pages(10_000)]
    inputs = tmp_path / "in"
    inputs.mkdir()
    if layout == "small files":  # read and ordered by the workers, 100 files per worker task
        for k in range(0, len(pages), 100):
            (inputs / f"p{k:05}.jsonl").write_text("".join(pages[k:k + 100]))
    else:  # read here, its pages shared out
        (inputs / "all.jsonl").write_text("".join(pages))
        assert (inputs / "all.jsonl").stat().st_size >= runner.LARGE_FILE
    out = tmp_path / "out" / "result.jsonl"
    out.parent.mkdir()
    # Its own process group, which a terminal's Ctrl-C signals as a whole, and Ctrl-C heard, as in a
    # terminal (a shell starts a command in the background with it ignored, and the tests may run so).
    process = subprocess.Popen([sys.executable, "-m", "quorlex", "order", inputs, "--jobs", "2", "-o", out],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, process_group=0,
                               preexec_fn=_ctrl_c_heard)
    # Wait until ordered pages reach the temporary output file.
    deadline = time.monotonic() + 60
    while not any(f.stat().st_size for f in out.parent.iterdir() if f.name.endswith(".tmp")):
        assert process.poll() is None and time.monotonic() < deadline
        time.sleep(0.02)
    os.killpg(process.pid, signal.SIGINT)
    stdout, stderr = process.communicate(timeout=60)
    assert (process.returncode, stderr, stdout) == (130, "quorlex: interrupted\n", "")
    assert os.listdir(out.parent) == []


@pytest.mark.parametrize("command", [["order"], ["text", "--format", "jsonl"]])
def test_large_files_have_their_pages_shared_out(
    files: Path, monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str], command: list[str]
) -> None:
    many = files / "many.jsonl"
    with open(many, "w") as out:
        for k in range(300):
            boxes = [{**box, "text": f"line {k}"} for box in PAGE["boxes"][: 1 + k % 2]]
            out.write("{oops\n" if k == 7 else json.dumps({**PAGE, "boxes": boxes}) + "\n")
    paths = [str(files / "good.json"), str(many), str(files / "label.json")]
    assert main([*command, *paths, "--jobs", "1"]) == 2
    serial = capsys.readouterr()
    # Every file counts as large: the pages of each go through a process pool.
    monkeypatch.setattr(runner, "LARGE_FILE", 1)
    assert main([*command, *paths, "--jobs", "2"]) == 2
    parallel = capsys.readouterr()
    # The same lines; only a page's note can come after the warnings of its file, which the
    # workers' way tells as the page is read.
    assert (parallel.out, sorted(parallel.err.splitlines())) == (serial.out, sorted(serial.err.splitlines()))
    # text too has a line for every page, those without text included
    assert [(Path(d["source"]).name, d["page"]) for d in lines(serial.out)] == [
        ("good.json", 1), ("good.json", 2), *(("many.jsonl", k) for k in range(1, 301) if k != 8), ("label.json", 1)]
    assert sorted(serial.err.splitlines()) == sorted([
        f"quorlex: {many}: malformed JSON: Expecting property name enclosed in double quotes (page 8, line 8, column 2)",
        UNKNOWN_WARNING.format(files / "label.json", "Mystery")])


def _three_pages(tmp_path: Path, kind: str) -> Path:
    """A file of three pages, each one line of text: JSON Lines, or a PDF."""
    if kind == "pdf":
        return write_pdf(tmp_path / "three.pdf", [Page([Text(40, 700, f"page {k}", 10)]) for k in (1, 2, 3)])
    path = tmp_path / "three.jsonl"
    path.write_text("".join(json.dumps({**PAGE, "boxes": [{**PAGE["boxes"][0], "text": f"page {k}"}]}) + "\n"
                            for k in (1, 2, 3)))
    return path


@pytest.mark.parametrize(("pages", "picked"), [("2-", [2, 3]), ("1,3-", [1, 3]), ("3-3,1", [3, 1]), ("3-", [3])])
@pytest.mark.parametrize("command", [["order"], ["text", "--format", "jsonl"]])
def test_pages_picks_the_same_pages_in_order_and_text(tmp_path: Path, command: list[str], pages: str,
                                                       picked: list[int]) -> None:
    path = _three_pages(tmp_path, "jsonl")
    result = run(*command, path, "--pages", pages)
    assert (result.returncode, result.stderr) == (0, "")
    # pages come in file order, whatever the order of the ranges
    assert [d["page"] for d in lines(result.stdout)] == sorted(picked)


@pytest.mark.parametrize("kind", ["jsonl", "pdf"])
@pytest.mark.parametrize(("pages", "written", "missing"), [
    ("9", [], "no page 9"),
    ("4-", [], "no page 4"),
    ("2-5", [2, 3], "no pages 4-5"),
    ("1,5,7-9,8-12,20-", [1], "no pages 5,7-12,20"),
])
@pytest.mark.parametrize("command", [["order"], ["text", "--format", "jsonl"]])
def test_pages_past_the_end_are_one_problem(tmp_path: Path, command: list[str], kind: str, pages: str,
                                            written: list[int], missing: str) -> None:
    path = _three_pages(tmp_path, kind)
    result = run(*command, path, "--pages", pages)
    # the pages that are there are written; the others are one line, and exit status 2
    assert [d["page"] for d in lines(result.stdout)] == written
    assert (result.returncode, result.stderr) == (2, f"quorlex: {path}: {missing} (the file has 3)\n")
    # --keep-going writes the -o file all the same
    out = tmp_path / "out.jsonl"
    kept = run(*command, path, "--pages", pages, "-o", out, "--keep-going")
    assert (kept.returncode, kept.stderr) == (1, result.stderr)
    assert out.read_text() == result.stdout


@pytest.mark.parametrize("command", ["order", "text", "draw"])
def test_a_page_past_the_end_is_the_same_line_for_every_command(tmp_path: Path, command: str) -> None:
    path = _three_pages(tmp_path, "pdf")
    result = run(command, path, "--pages", "99", *(["-o", tmp_path / "page.svg"] if command == "draw" else []))
    assert (result.returncode, result.stdout, result.stderr) == (2, "", f"quorlex: {path}: no page 99 (the file has 3)\n")


def test_text_opens_an_encrypted_pdf_with_its_password() -> None:
    encrypted = Path(__file__).with_name("data") / "encrypted.pdf"
    result = run("text", encrypted, "--password", "quorlex")
    assert (result.returncode, result.stdout, result.stderr) == (0, "Secret line\n", "")


def test_a_directory_without_layout_files_is_a_problem(tmp_path: Path, capsys: pytest.CaptureFixture[str]) -> None:
    (tmp_path / "notes.txt").write_text("")
    assert main(["order", str(tmp_path)]) == 2
    assert capsys.readouterr().err == f"quorlex: {tmp_path}: no layout files here (.json, .jsonl, .ndjson, .xml, .hocr, .pdf)\n"


ROLES_LIST = ", ".join(quorlex.ROLES)


@pytest.mark.parametrize("command, args, message", [
    ("order", ["--engine", "nope"], "engine must be one of 'reference', 'density', 'auto', not 'nope'"),
    ("order", ["--config", "min_cut_threshold"], "--config: expected KEY=VALUE, got 'min_cut_threshold'"),
    ("order", ["--config", "min_cut_threshold=abc"], "--config: min_cut_threshold: expected a number, got 'abc'"),
    ("order", ["--config", "no_such_field=1"], "config has no field 'no_such_field'; the fields are "
     "min_cut_threshold, histogram_resolution_scale, same_row_tolerance"),
    ("order", ["--jobs", "0"], "--jobs: expected a positive number, got 0"),
    ("order", ["--label-map", "Sidebar"], "--label-map: expected NAME=LABEL, got 'Sidebar'"),
    ("order", ["--label-map", "=picture"], "--label-map: expected NAME=LABEL, got '=picture'"),
    ("draw", ["--label-map", "Sidebar=pic"], "--label-map: Sidebar=pic: 'pic' is neither a role, a label name the "
     f"table knows nor a SemanticLabel name; the roles are {ROLES_LIST}"),
    ("order", ["--bogus"], "unrecognized arguments: --bogus"),
    ("draw", ["-o", "x.txt"], "-o: the picture's name must end in .svg or .png, got 'x.txt'"),
    ("text", ["--jobs", "0"], "--jobs: expected a positive number, got 0"),
    # one grammar of page numbers for every command; draw's --page is --pages
    *[(command, [option, value], message) for command, option in (
        ("order", "--pages"), ("text", "--pages"), ("draw", "--pages"), ("draw", "--page"))
      for value, message in (
        ("0-2", "--pages: pages are numbered from 1, got '0-2'"),
        ("3-1", "--pages: 3-1: the range ends before it starts"),
        ("1,x", "--pages: expected page numbers such as 1-3,7 or 5-, got '1,x'"),
        ("-1", "--pages: expected page numbers such as 1-3,7 or 5-, got '-1'"),
    )],
    ("draw", ["--pages", "1-2"], "--pages: draw shows one page, got '1-2'"),
    ("draw", ["--page", "2-"], "--pages: draw shows one page, got '2-'"),
])
def test_usage_errors_print_the_subcommands_usage_and_one_line(
    files: Path, command: str, args: list[str], message: str
) -> None:
    extra = ["-o", "x.svg"] if command == "draw" and "-o" not in args else []
    result = run(command, files / "good.json", *extra, *args)
    assert result.returncode == 2 and result.stdout == ""
    assert result.stderr.startswith(f"usage: quorlex {command} [-h]")
    assert result.stderr.splitlines()[-1] == f"quorlex {command}: error: {message}"


def test_version() -> None:
    import importlib.metadata
    import tomllib

    pyproject = tomllib.loads((Path(__file__).resolve().parents[2] / "pyproject.toml").read_text())
    version = importlib.metadata.version("quorlex")
    assert quorlex.__version__ == version == pyproject["project"]["version"]
    result = run("--version")
    assert (result.returncode, result.stdout, result.stderr) == (0, f"quorlex {version}\n", "")


def test_config_reaches_the_reference_engine_and_is_told_ignored_by_the_others(tmp_path: Path) -> None:
    # A page whose order depends on the cut threshold: a narrow box beside a
    # wider one that starts lower, and a third box under both.
    page: dict[str, Any] = {"width": 200, "height": 200, "boxes": [
        {"bbox": [90, 20, 98, 40]}, {"bbox": [50, 26, 82, 57]}, {"bbox": [1, 75, 12, 133]}]}
    (tmp_path / "p.json").write_text(json.dumps(page))
    orders = []
    for threshold in ("1", "60"):
        result = run("order", tmp_path / "p.json", "--engine", "reference", "--config", f"min_cut_threshold={threshold}")
        assert result.stderr == ""
        expected = quorlex.order([b["bbox"] for b in page["boxes"]], page=(200, 200), engine="reference",
                                 config={"min_cut_threshold": float(threshold)})
        orders.append(lines(result.stdout)[0]["order"])
        assert orders[-1] == list(expected)
    assert orders[0] != orders[1]
    # Any other engine: one line on stderr however many pages and workers, the same order as without.
    for k in range(3):
        (tmp_path / f"q{k}.jsonl").write_text((json.dumps(page) + "\n") * 3)
    for engine in ("auto", "density"):
        engine_args = [] if engine == "auto" else ["--engine", engine]
        result = run("order", tmp_path, "--jobs", "2", "--config", "min_cut_threshold=60", *engine_args)
        assert result.returncode == 0
        assert result.stderr.splitlines() == [
            f"quorlex: warning: --config is ignored by the {engine!r} engine; only the 'reference' engine uses it"]
        assert result.stdout == run("order", tmp_path, "--jobs", "2", *engine_args).stdout
    # --compare draws the reference engine, which uses it.
    drawn = run("draw", tmp_path / "p.json", "--compare", "--config", "min_cut_threshold=60", "-o", tmp_path / "c.svg")
    assert drawn.returncode == 0 and drawn.stderr == ""


def test_a_coco_file_with_class_names_of_any_detector(tmp_path: Path) -> None:
    # "Code" is known; "Sidebar" is not: read as text, with one warning for
    # its two boxes, whatever the engine; --label-map says what it is.
    boxes = [[0, 0, 100, 20], [0, 50, 100, 70], [0, 100, 100, 120]]
    document = {
        "images": [{"id": 1, "width": 200, "height": 300}],
        "annotations": [{"id": 10 + k, "image_id": 1, "bbox": [x1, y1, x2 - x1, y2 - y1], "category_id": 1 + (k > 0)}
                        for k, (x1, y1, x2, y2) in enumerate(boxes)],
        "categories": [{"id": 1, "name": "Code"}, {"id": 2, "name": "Sidebar"}],
    }
    path = tmp_path / "coco.json"
    path.write_text(json.dumps(document))
    for engine in ("auto", "density", "reference"):
        result = run("order", path, "--engine", engine)
        assert result.returncode == 0
        assert result.stderr.splitlines() == [UNKNOWN_WARNING.format(path, "Sidebar")]
        assert lines(result.stdout)[0]["order"] == [10, 11, 12]
    # as titles, the reference engine reads the stacked boxes bottom-up
    for label_map in (["Sidebar=HorizontalTitle"], ["sidebar=horizontal_title", "Code=heading"]):
        args = [a for item in label_map for a in ("--label-map", item)]
        result = run("order", path, "--engine", "reference", *args)
        assert (result.returncode, result.stderr) == (0, "")
        assert lines(result.stdout)[0]["order"] == [12, 11, 10] == [10 + i for i in quorlex.order(
            boxes, ["Code", "Sidebar", "Sidebar"], engine="reference", page=(200, 300),
            label_map=dict(item.split("=") for item in label_map))]
    drawn = run("draw", path, "-o", tmp_path / "p.svg", "--label-map", "Sidebar=picture")
    assert (drawn.returncode, drawn.stderr) == (0, "")
    strict = run("order", path, "--strict-labels", "--label-map", "Sidebar=picture")
    assert (strict.returncode, strict.stderr) == (0, "")


def test_debug_log_records_reach_stderr(files: Path) -> None:
    quiet = run("order", files / "good.json")
    debug = run("order", files / "good.json", "--log-level", "debug", "--engine", "density")
    assert quiet.stderr == ""
    assert any(line.startswith("quorlexy.pelorin DEBUG ") for line in debug.stderr.splitlines())
    assert debug.stdout == run("order", files / "good.json", "--engine", "density").stdout


def test_write_page_xml(tmp_path: Path) -> None:
    source = EXAMPLES / "report_page.xml"
    target = tmp_path / "ordered.xml"
    result = run("order", source, "--write-page-xml", target)
    assert result.returncode == 0, result.stderr
    (line,) = lines(result.stdout)
    ns = "{http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15}"
    page = ET.parse(target).getroot().find(f"{ns}Page")
    assert page is not None
    refs = [str(r.get("regionRef")) for r in page.iterfind(f"{ns}ReadingOrder/{ns}OrderedGroup/{ns}RegionRefIndexed")]
    assert refs == line["order"] and sorted(refs) == sorted(str(r.get("id")) for r in page if r.tag.endswith("Region"))
    # Everything but the new element is as it was.
    written = target.read_bytes()
    start = written.index(b"<ReadingOrder>")
    end = written.index(b"</ReadingOrder>") + len(b"</ReadingOrder>\n    ")
    assert written[:start] + written[end:] == source.read_bytes()


def test_write_page_xml_leaves_separators_out_of_the_reading_order(tmp_path: Path) -> None:
    # a rule between the two columns: ordered (every id once on stdout, the
    # rule last) but not written into the ReadingOrder
    source = tmp_path / "ruled.xml"
    ns = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15"
    regions = [("TextRegion", "left", "60,100 290,100 290,700 60,700"),
               ("SeparatorRegion", "rule", "298,100 302,100 302,700 298,700"),
               ("TextRegion", "right", "310,100 540,100 540,700 310,700")]
    body = "".join(f'<{tag} id="{rid}"><Coords points="{pts}"/></{tag}>' for tag, rid, pts in regions)
    source.write_text(f'<PcGts xmlns="{ns}"><Page imageWidth="600" imageHeight="800">{body}</Page></PcGts>')
    target = tmp_path / "ordered.xml"
    result = run("order", source, "--write-page-xml", target)
    assert result.returncode == 0, result.stderr
    assert lines(result.stdout)[0]["order"] == ["left", "right", "rule"]
    page = ET.parse(target).getroot().find(f"{{{ns}}}Page")
    assert page is not None
    refs = [r.get("regionRef") for r in page.iterfind(f"{{{ns}}}ReadingOrder/{{{ns}}}OrderedGroup/{{{ns}}}RegionRefIndexed")]
    assert refs == ["left", "right"]


def test_write_page_xml_needs_one_page_xml_file(files: Path, tmp_path: Path) -> None:
    result = run("order", files / "good.json", files / "bad.jsonl", "--write-page-xml", tmp_path / "x.xml")
    assert result.returncode == 2 and "--write-page-xml needs exactly one PAGE-XML file" in result.stderr
    result = run("order", files / "good.json", "--write-page-xml", tmp_path / "x.xml")
    assert result.returncode == 2 and result.stdout == ""
    assert result.stderr == f"quorlex: {files / 'good.json'}: --write-page-xml needs a PAGE-XML file, got JSON\n"
    assert not (tmp_path / "x.xml").exists()


def test_write_page_xml_keeps_the_group_id_and_writes_no_empty_group(tmp_path: Path) -> None:
    ns = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15"
    order = ('  <ReadingOrder>\n    <OrderedGroup id="g_main" caption="x">'
             '<RegionRefIndexed index="0" regionRef="b"/></OrderedGroup>\n  </ReadingOrder>\n')
    regions = ('  <TextRegion id="a"><Coords points="0,0 90,0 90,10 0,10"/></TextRegion>\n'
               '  <TextRegion id="b"><Coords points="0,50 90,50 90,60 0,60"/></TextRegion>\n')
    for body, expected in ((order + regions, ["a", "b"]), (order, []), ("", [])):
        source = tmp_path / "in.xml"
        source.write_text(f'<PcGts xmlns="{ns}">\n<Page imageWidth="100" imageHeight="100">\n{body}</Page>\n</PcGts>\n')
        target = tmp_path / "out.xml"
        result = run("order", source, "--write-page-xml", target)
        assert result.returncode == 0, result.stderr
        assert lines(result.stdout)[0]["order"] == expected
        page = ET.parse(target).getroot().find(f"{{{ns}}}Page")
        assert page is not None
        groups = page.findall(f"{{{ns}}}ReadingOrder/{{{ns}}}OrderedGroup")
        if expected:
            assert [g.get("id") for g in groups] == ["g_main"]
            assert [r.get("regionRef") for r in groups[0]] == expected
        else:  # a page without regions gets no ReadingOrder at all
            assert page.find(f"{{{ns}}}ReadingOrder") is None
            assert target.read_text() == source.read_text().replace(order, "")


@pytest.mark.parametrize("encoding", ["utf-16", "utf-16-le", "utf-16-be"])
def test_write_page_xml_refuses_utf_16(tmp_path: Path, encoding: str) -> None:
    # read fine, but spliced byte by byte the written file would be broken
    # (with or without regions: a page without regions drops its ReadingOrder)
    ns = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15"
    for body in ('<TextRegion id="a"><Coords points="0,0 90,0 90,10 0,10"/></TextRegion>',
                 "<ReadingOrder><OrderedGroup id=\"ro1\"/></ReadingOrder><ReadingOrder/>"):
        source = tmp_path / "in.xml"
        text = (f'<?xml version="1.0" encoding="UTF-16"?><PcGts xmlns="{ns}">'
                f'<Page imageWidth="100" imageHeight="100">{body}</Page></PcGts>')
        source.write_bytes(text.encode(encoding))
        target = tmp_path / "out.xml"
        result = run("order", source, "--write-page-xml", target)
        assert result.returncode == 2
        assert result.stderr.endswith("cannot write the reading order: encoding UTF-16 is not supported "
                                      "for writing (only UTF-8)\n"), result.stderr
        assert not target.exists()


def run_on_terminal(*args: object) -> str:
    """Runs the command with stderr on a pseudo-terminal; returns what it wrote there."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))
    process = subprocess.Popen([sys.executable, "-m", "quorlex", *map(str, args)], stdout=subprocess.DEVNULL,
                               stderr=follower)
    os.close(follower)
    chunks = []
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(leader)
    assert process.wait(timeout=120) == 0
    return b"".join(chunks).decode()


def test_progress_bar_only_on_a_terminal_and_for_several_pages(files: Path) -> None:
    # Files against their total, so with the time left, and the pages beside them.
    for name in ("a.json", "b.json"):
        (files / "more" / name).parent.mkdir(exist_ok=True)
        (files / "more" / name).write_text(json.dumps([PAGE, PAGE]))
    last = run_on_terminal("order", files / "good.json", files / "more").split("\r")[-2].strip()
    assert re.fullmatch(r"100%\|█+\| 3/3 \[\d\d:\d\d<00:00, [\d.]+(file/s|s/file), 6 pages\]", last)
    one = files / "one.json"
    one.write_text(json.dumps(PAGE))
    assert run_on_terminal("order", one) == ""
    assert run("order", files / "good.json").stderr == ""


def test_console_script_is_installed() -> None:
    script = Path(sys.executable).with_name("quorlex")
    if not script.exists():
        pytest.skip("package not installed into this environment")
    result = subprocess.run([script, "order", EXAMPLES / "two_column_article.json"], capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0 and lines(result.stdout)[0]["page"] == 1


def test_a_page_direction_in_the_file_is_used_unless_given(tmp_path: Path) -> None:
    boxes = [{"id": i, "bbox": b} for i, b in enumerate([[0, 0, 40, 40], [0, 50, 40, 90], [60, 0, 100, 40]])]
    path = tmp_path / "rtl.json"
    path.write_text(json.dumps({"width": 100, "height": 100, "direction": "rtl", "boxes": boxes}))
    assert lines(run("order", path).stdout)[0]["order"] == [2, 0, 1]
    assert lines(run("order", path, "--direction", "ltr").stdout)[0]["order"] == [0, 1, 2]


def test_package_metadata_names_the_licence_of_the_licence_file() -> None:
    import importlib.metadata

    metadata = importlib.metadata.metadata("quorlex")
    licence = (Path(__file__).resolve().parents[2] / "LICENSE").read_text()
    assert metadata["License"] == "MIT" and licence.startswith("MIT License\n")
    assert "License :: OSI Approved :: MIT License" in metadata.get_all("Classifier", [])
    assert metadata["Author"] == "The quorlex developers" and "The quorlex developers" in licence


@pytest.mark.parametrize("pages, said", [
    ([(3, 1)], "f.pdf: page 3: text off the page in 1 line, kept (boxes past the page's edges)"),
    # pages in runs, told in page order whatever order they came in
    ([(9, 2), (1, 1), (2, 1), (3, 4), (7, 1)],
     "f.pdf: text off the page in 9 lines on 5 pages (pages 1-3, 7, 9), kept (boxes past the page's edges)"),
    # ten runs named, the pages of the rest counted
    ([(k, 1) for k in range(1, 40, 2)] + [(100 + k, 1_000) for k in range(50)],
     "f.pdf: text off the page in 50,020 lines on 70 pages (pages 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 and 60 more), "
     "kept (boxes past the page's edges)"),
], ids=["one page", "runs", "many pages"])
def test_one_note_tells_the_pages_of_a_file_with_text_off_the_page(pages: list[tuple[int, int]], said: str) -> None:
    assert runner.off_page_note("f.pdf", pages) == said
