"""``quorlex order FILE... --write DIR``: orders written into copies of the inputs, run as users run it."""

import json
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Any

from quorlex.formats import alto, hocr, page_xml
from xml_schemas import schema_errors

DATA = Path(__file__).resolve().parent / "data" / "alto"
EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "pages"
HOCR = Path(__file__).resolve().parent / "data" / "hocr"


def run(*args: object) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def orders(stdout: str) -> dict[tuple[str, int], list[Any]]:
    return {(line["source"], line["page"]): line["order"] for line in map(json.loads, stdout.splitlines())}


def test_each_input_is_written_under_its_own_name(tmp_path: Path) -> None:
    inputs = [DATA / "escriptorium_v4_tags.xml", DATA / "tesseract_v3.xml", EXAMPLES / "report_page.xml",
              HOCR / "two_columns.hocr"]
    out = tmp_path / "new" / "dir"
    result = run("order", *inputs, "--write", out, "--label-map", "GraphicalElement=separator")
    assert result.returncode == 0, result.stderr
    found = orders(result.stdout)
    assert sorted(p.name for p in out.iterdir()) == sorted(p.name for p in inputs)
    for path in inputs[:2]:
        written = (out / path.name).read_bytes()
        # the file as the writer makes it of the order printed (the rule, a separator, left out)
        order = [i for i in found[(str(path), 1)] if i != "eSc_rule_1"]
        assert written == alto.with_order(path.read_bytes(), [order])
    assert schema_errors((out / inputs[0].name).read_bytes(), "alto-4-4.xsd") == []
    page_order = found[(str(inputs[2]), 1)]
    assert (out / inputs[2].name).read_bytes() == page_xml.with_reading_order(inputs[2].read_bytes(), page_order)
    assert schema_errors((out / inputs[2].name).read_bytes(), "pagecontent-2019-07-15.xsd") == []
    # hOCR with a separator: the order written is the one printed, the separator left where it was
    hocr_order = [i for i in found[(str(inputs[3]), 1)] if i != "block_1_2"]
    assert (out / inputs[3].name).read_bytes() == hocr.with_order(inputs[3].read_bytes(), [hocr_order])


def test_inputs_of_one_name_or_written_over_are_refused_up_front(tmp_path: Path) -> None:
    for name in ("a", "b"):
        (tmp_path / name).mkdir()
        shutil.copy(DATA / "tesseract_v3.xml", tmp_path / name / "page.xml")
    out = tmp_path / "out"
    result = run("order", tmp_path / "a", tmp_path / "b" / "page.xml", "--write", out)
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr == (f"quorlex: {out / 'page.xml'}: both {tmp_path / 'a' / 'page.xml'} and "
                             f"{tmp_path / 'b' / 'page.xml'} would be written here\n")
    assert not out.exists()
    result = run("order", tmp_path / "a" / "page.xml", "--write", tmp_path / "a")
    assert result.returncode == 2
    assert result.stderr == (f"quorlex: {tmp_path / 'a' / 'page.xml'}: --write would write over this input; "
                             "name another directory\n")


def test_other_formats_and_bad_pages(tmp_path: Path) -> None:
    json_page = EXAMPLES / "two_column_article.json"
    good, bad = DATA / "tesseract_v3.xml", DATA / "three_pages_no_namespace.xml"
    html = tmp_path / "page.html"
    html.write_text("<html><body><p>no OCR here</p></body></html>")
    out = tmp_path / "out"
    refused = [f"quorlex: {json_page}: --write needs a PAGE-XML, ALTO or hOCR file, got JSON",
               f"quorlex: {html}: --write needs a PAGE-XML, ALTO or hOCR file, got XML with the root <html>"]
    result = run("order", good, json_page, html, "--write", out)
    assert (result.returncode, result.stdout, result.stderr.splitlines()) == (2, "", refused)
    assert not out.exists()
    # --keep-going writes what it can; a file with a bad page is not written, the pages read are printed
    result = run("order", good, json_page, bad, "--write", out, "--keep-going")
    assert result.returncode == 1
    assert [line for line in result.stderr.splitlines() if "unknown label" not in line] == [
        refused[0],
        f"quorlex: {bad}: missing (page 2, TextBlock 'p2b1'/@VPOS)",
        f"quorlex: {out / bad.name}: not written, because of the problems above",
    ]
    assert [p.name for p in out.iterdir()] == [good.name]
    assert list(orders(result.stdout)) == [(str(good), 1), (str(bad), 1), (str(bad), 3)]


def test_pages_left_out_keep_their_order_and_options_do_not_mix(tmp_path: Path) -> None:
    source = DATA / "three_pages_no_namespace.xml"
    fixed = tmp_path / "three.xml"
    fixed.write_bytes(source.read_bytes().replace(b'HPOS="1200" WIDTH', b'HPOS="1200" VPOS="0" WIDTH'))
    result = run("order", fixed, "--pages", "3", "--write", tmp_path / "out")
    assert result.returncode == 0, result.stderr
    assert orders(result.stdout) == {(str(fixed), 3): ["1", "0"]}
    assert (tmp_path / "out" / "three.xml").read_bytes() == alto.with_order(fixed.read_bytes(), [[], [], ["1", "0"]])
    result = run("order", fixed, "--write", tmp_path / "out", "--write-page-xml", tmp_path / "x.xml")
    assert result.returncode == 2 and "--write and --write-page-xml do not go together" in result.stderr


def test_worker_processes_write_what_one_process_writes(tmp_path: Path) -> None:
    # --jobs 2 orders and makes the copies in worker processes: the lines, the messages and the files
    # written are those of one process, a file with a bad page stopping the run where it stands among
    # the others (with --keep-going, that file and the other one with a bad page are not written)
    inputs = [DATA / "escriptorium_v4_tags.xml", HOCR / "two_columns.hocr", DATA / "three_pages_no_namespace.xml",
              EXAMPLES / "report_page.xml", HOCR / "pages.hocr", DATA / "tesseract_v3.xml"]
    for options, status, kept in (([], 2, inputs[:2]), (["--keep-going"], 1, inputs[:2] + inputs[3:4] + inputs[5:])):
        runs = []
        for jobs in ("1", "2"):
            out = tmp_path / jobs / "out"
            result = run("order", *inputs, "--write", out, "--jobs", jobs, *options)
            runs.append((result.returncode, result.stdout, result.stderr.replace(str(out), "OUT"),
                         {p.name: p.read_bytes() for p in out.iterdir()}))
        assert runs[0] == runs[1]
        assert runs[0][0] == status
        assert f"OUT/{inputs[2].name}: not written" in runs[0][2]
        assert sorted(runs[0][3]) == sorted(p.name for p in kept)
