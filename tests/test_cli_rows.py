"""The rows of the command line's --column: CSV records and JSON objects, one a line, held to Python's csv and
json modules, and the blanks of every line to str.isspace."""

import ast
import csv
import json
import subprocess
import sys
from pathlib import Path

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from tallador import rut
from tallador.cli import main
from tallador.core.impl.rs_text import cli as native

CORPORA = [Path(__file__).resolve().parent.parent / "fuzz" / "corpus" / name for name in ["lines", "blocks"]]
SCRIPT = Path(sys.executable).parent / "tallador"
COMMAND = [str(SCRIPT)] if SCRIPT.exists() else [sys.executable, "-m", "tallador"]


def tallador(*argv, stdin):
    return subprocess.run([*COMMAND, *argv], input=stdin.encode(), capture_output=True, check=False)


def escaped(text):
    """The text as a finding shows it: each character that is not printable as repr escapes it."""
    return "".join(c if c.isprintable() else repr(c)[1:-1] for c in text)


def rut_problem(text):
    try:
        rut.validate(text)
    except rut.InvalidRut as error:
        return escaped(str(error))
    raise AssertionError(f"{text!r} is valid")


def findings_of(capsys, path, *argv):
    """{line: (text, reason)} of `validate --file path`, run in this process, read back from its output."""
    main(["validate", *argv, "--file", str(path)])
    out, err = capsys.readouterr()
    assert err == ""
    found = {}
    for line in out.splitlines():
        number, rest = line.removeprefix(f"{path}:").split(": ", 1)
        end = 1
        while rest[end] != rest[0]:  # the repr's closing quote
            end += 2 if rest[end] == "\\" else 1
        assert rest[end + 1 : end + 3] == ": ", line
        found[int(number)] = (ast.literal_eval(rest[: end + 1]), rest[end + 3 :])
    return found


def read_rows(capsys, tmp_path, first, lines, expect, *argv):
    """Checks `validate` over `first` and then `lines` (each a row of its own) against expect(line), the
    finding an oracle expects of a line: (text, reason), or None."""
    path = tmp_path / "rows"
    path.write_bytes("\n".join([first, *lines]).encode("utf-8", "surrogatepass"))
    found = findings_of(capsys, path, *argv)
    for number, line in enumerate(lines, 2):
        assert found.get(number) == expect(line), line


def outcome(value, line, reason):
    """The finding of a value read from a row: none for a valid RUT, the row's `reason` when it holds no text."""
    if reason is not None:
        return line, reason
    return None if rut.is_valid(value) else (value, rut_problem(value))


# JSON lines, against json.loads


class Number:
    """A number as json.loads hands its token to parse_int, parse_float or parse_constant."""

    def __init__(self, text):
        self.text = text


def json_expected(column):
    """The oracle of a JSON line: what json.loads makes of it, and of the member `column` (a key, or the
    number of a key in the order of the dict)."""

    def expect(line):
        try:
            json.loads(line)  # the plain call, which refuses an integer beyond the digits Python takes
            members = json.loads(line, parse_int=Number, parse_float=Number, parse_constant=Number)
        except ValueError:
            return outcome(None, line, "the line is not a JSON object")
        if not isinstance(members, dict):
            return outcome(None, line, "the line is not a JSON object")
        keys = list(members)
        key = column if isinstance(column, str) else keys[column - 1] if column <= len(keys) else None
        words = f"key {column!r}" if isinstance(column, str) else f"member {column}"
        if key not in members:
            return outcome(None, line, f"the object has no {words}")
        value = members[key]
        if value is None or value == "":
            return outcome(None, line, "missing value")
        if isinstance(value, str):
            return outcome(value, line, None)
        if isinstance(value, Number):
            if value.text.isascii() and value.text.isdigit():
                return outcome(value.text, line, None)
            shown = value.text if len(value.text) <= 40 else value.text[:40] + "..."
            return outcome(None, line, f"the {words} holds {shown}, a number not written in digits alone")
        held = (
            {True: "true", False: "false"}.get(value)
            if isinstance(value, bool)
            else "an object"
            if isinstance(value, dict)
            else "an array"
        )
        return outcome(None, line, f"the {words} holds {held}, not a RUT")

    return expect


def corpus_lines():
    """The lines of the line readers' fuzz corpora that are UTF-8 and not blank, as the readers cut them."""
    lines = []
    for corpus in CORPORA:
        for path in sorted(corpus.iterdir()):
            for raw in path.read_bytes().split(b"\n"):
                try:
                    line = raw.removesuffix(b"\r").decode()
                except UnicodeDecodeError:
                    continue
                if line.strip():
                    lines.append(line)
    return lines


@pytest.mark.parametrize("column", ["rut", "1", "2", "3"])
def test_a_json_line_is_read_as_json_loads_reads_it_over_the_fuzz_corpora(capsys, tmp_path, column):
    lines = corpus_lines()
    assert sum(line.lstrip().startswith("{") for line in lines) >= 40
    read_rows(
        capsys,
        tmp_path,
        '{"rut": "6-k"}',
        lines,
        json_expected(int(column) if column.isdigit() else column),
        "--column",
        column,
    )


# Near-JSON lines: objects made of the pieces that json.loads weighs, then bent by an edit or two.
KEYS = st.sampled_from(["rut", "r\\u0075t", "n", "a", ""])
SCALARS = st.one_of(
    st.sampled_from(
        [
            '"12.345.678-5"',
            '"6-k"',
            '"7-K"',
            "123456785",
            "720410",
            "0",
            "-0",
            "-5",
            "12345678.5",
            "1e3",
            "1E+3",
            "NaN",
            "Infinity",
            "-Infinity",
            "null",
            "true",
            "false",
            '""',
            '"\\ud800"',
            '"\\udc00\\ud800"',
            '"\\ud83d\\ude00"',
            '"12\\u002e345.678-5"',
            '"\\u0036-k"',
            '"6-k\\u0000"',
        ]
    ),
    st.text(max_size=8).map(json.dumps),
    st.text(max_size=8).map(lambda text: json.dumps(text, ensure_ascii=False)),
    st.integers(min_value=-(10**12), max_value=10**12).map(str),
)
VALUES = st.recursive(
    SCALARS,
    lambda inner: st.one_of(
        st.lists(inner, max_size=3).map(lambda items: "[" + ", ".join(items) + "]"),
        st.lists(st.tuples(KEYS, inner), max_size=3).map(
            lambda members: "{" + ", ".join(f'"{k}": {v}' for k, v in members) + "}"
        ),
    ),
    max_leaves=6,
)
OBJECTS = st.lists(st.tuples(KEYS, st.one_of(SCALARS, SCALARS, VALUES)), max_size=5).map(
    lambda members: "{" + ", ".join(f'"{k}": {v}' for k, v in members) + "}"
)
NOISE = st.sampled_from(list('{}[]",:\\ \t.-+eE0123456789ntfuarlsNI\x00\x1f\x7f') + ["\u00a0", "\u2028", "\u00e9"])


@st.composite
def bent(draw, lines, noise):
    """A line of `lines`, with none to two characters deleted, inserted or replaced."""
    line = draw(lines)
    for _ in range(draw(st.integers(0, 2))):
        at = draw(st.integers(0, len(line)))
        edit = draw(st.sampled_from(["delete", "insert", "replace"]))
        tail = line[at + 1 :] if edit != "insert" else line[at:]
        line = line[:at] + ("" if edit == "delete" else draw(noise)) + tail
    return line


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(lines=st.lists(bent(OBJECTS, NOISE), min_size=1, max_size=12), column=st.sampled_from(["rut", "1", "2"]))
def test_a_near_json_line_is_read_as_json_loads_reads_it(capsys, tmp_path, lines, column):
    lines = [line for line in lines if line.strip()]
    read_rows(
        capsys,
        tmp_path,
        '{"rut": "6-k"}',
        lines,
        json_expected(int(column) if column.isdigit() else column),
        "--column",
        column,
    )


def test_an_integer_beyond_the_digits_json_loads_takes_is_no_json(capsys, tmp_path):
    longest = "1" * 4300
    lines = [f'{{"rut": {longest}}}', f'{{"rut": {longest}1}}', f'{{"rut": "6-k", "n": -{longest}1}}']
    read_rows(capsys, tmp_path, '{"rut": "6-k"}', lines, json_expected("rut"), "--column", "rut")


# CSV records, against the csv module


def csv_expected(delimiter, index, name):
    """The oracle of a CSV line: its one record as the csv module reads the line alone, strictly."""

    def expect(line):
        try:
            fields = next(csv.reader([line], delimiter=delimiter, strict=True))
        except csv.Error as error:
            broken = (
                "a quoted field is not closed on its line"
                if "unexpected end" in str(error)
                else "text follows the closing quote of a field"
            )
            return outcome(None, line, f"the row is not a CSV record: {broken}")
        if len(fields) <= index:
            return outcome(None, line, f"the row has no column {name!r}")
        if fields[index] == "":
            return outcome(None, line, "missing value")
        return outcome(fields[index], line, None)

    return expect


FIELDS = st.sampled_from(
    [
        "12.345.678-5",
        "6-k",
        "7-K",
        "",
        '"6-k"',
        '""',
        '"a""b"',
        '"x,y;z\tw"',
        'a"b',
        '"open',
        '"a"b',
        ' "6-k"',
        "P\u00e9rez",
        '"12.345.678-5"',
        "\u00a06-k",
    ]
)
CSV_NOISE = st.sampled_from(list('",;\t a\x00') + ["\u2028"])


@settings(max_examples=100, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(delimiter=st.sampled_from([",", ";", "\t", "|"]), data=st.data())
def test_a_near_csv_line_is_read_as_the_csv_module_reads_it_alone(capsys, tmp_path, delimiter, data):
    records = st.lists(FIELDS, min_size=1, max_size=4).map(delimiter.join)
    lines = [line for line in data.draw(st.lists(bent(records, CSV_NOISE), min_size=1, max_size=12)) if line.strip()]
    read_rows(
        capsys,
        tmp_path,
        delimiter.join(["n", "rut", "x"]),
        lines,
        csv_expected(delimiter, 1, "rut"),
        "--column",
        "rut",
        "--delimiter",
        delimiter,
    )


# The faults of rows that the readers passed, each a finding now, the row written unchanged by normalize


@pytest.mark.parametrize(
    "rows, findings",
    [
        ('{"rut": "12345678-5"\n', ['-:1: \'{"rut": "12345678-5"\': the line is not a JSON object']),
        ('{"rut": "12.345.678-5", "rut": "bad"}\n', [f"-:1: 'bad': {rut_problem('bad')}"]),
        ('{"rut": "6-k"} {}\n', ['-:1: \'{"rut": "6-k"} {}\': the line is not a JSON object']),
        (
            '{"rut": null}\n{"rut": ""}\n',
            ["-:1: '{\"rut\": null}': missing value", '-:2: \'{"rut": ""}\': missing value'],
        ),
        (
            '{"rut": 12345678.5}\n',
            [("-:1: '{\"rut\": 12345678.5}': the key 'rut' holds 12345678.5, a number not written in digits alone")],
        ),
        (
            '{"rut": -123456785}\n',
            [("-:1: '{\"rut\": -123456785}': the key 'rut' holds -123456785, a number not written in digits alone")],
        ),
        (
            'id,rut,note\n1,12.345.678-5,"two\nlines"\n',
            [
                "-:2: '1,12.345.678-5,\"two': the row is not a CSV record: a quoted field is not closed on its line",
                "-:3: 'lines\"': the row has no column 'rut'",
            ],
        ),
        ('rut,n\n,1\n"",2\n', ["-:2: ',1': missing value", "-:3: '\"\",2': missing value"]),
    ],
    ids=[
        "unclosed object",
        "duplicated key",
        "two objects",
        "null and empty",
        "fraction",
        "sign",
        "csv two lines",
        "csv empty",
    ],
)
def test_a_row_that_holds_no_rut_is_a_finding_and_normalize_writes_it_as_it_came(rows, findings):
    checked = tallador("validate", "--column", "rut", stdin=rows)
    assert (checked.returncode, checked.stdout.decode().splitlines(), checked.stderr) == (1, findings, b"")
    rewritten = tallador("normalize", "--column", "rut", "--to", "dotted", stdin=rows)
    assert (rewritten.returncode, rewritten.stdout.decode(), rewritten.stderr.decode().splitlines()) == (
        1,
        rows,
        findings,
    )


@pytest.mark.parametrize(
    "argv, rows, out",
    [
        ([], 'nombre;rut\n"P\u00e9rez; J";012.345.678-5\n', 'nombre;rut\n"P\u00e9rez; J";12.345.678-5\n'),
        ([], "Nombre, apellido;RUT\nAna;6-k\n", "Nombre, apellido;RUT\nAna;6-K\n"),
        ([], "nombre\trut\nAna\t6-k\n", "nombre\trut\nAna\t6-K\n"),
        (["--delimiter", "tab"], "nombre\trut\nAna\t6-k\n", "nombre\trut\nAna\t6-K\n"),
        (["--delimiter", "\\t"], "nombre\trut\nAna\t6-k\n", "nombre\trut\nAna\t6-K\n"),
        (["--delimiter", ";"], "nombre;rut\nAna;6-k\n", "nombre;rut\nAna;6-K\n"),
        (["--delimiter", "|"], "nombre|rut\nAna|6-k\n", "nombre|rut\nAna|6-K\n"),
        (["--delimiter", "."], 'nombre.rut\nAna."12345678-5"\n', 'nombre.rut\nAna."12.345.678-5"\n'),
    ],
    ids=["semicolon", "comma in a name", "tab", "tab named", "tab escaped", "semicolon chosen", "bar", "dot, quoted"],
)
def test_the_header_tells_the_delimiter_unless_one_is_chosen(argv, rows, out):
    column = ["--column", "RUT" if "RUT" in rows else "rut"]
    checked = tallador("validate", *column, *argv, stdin=rows)
    assert (checked.returncode, checked.stdout, checked.stderr) == (0, b"", b"")
    rewritten = tallador("normalize", *column, *argv, "--to", "dotted", stdin=rows)
    assert (rewritten.returncode, rewritten.stdout.decode(), rewritten.stderr) == (0, out, b"")


def test_a_chosen_delimiter_is_the_only_one_read():
    done = tallador("validate", "--column", "rut", "--delimiter", ",", stdin="nombre;rut\nAna;6-k\n")
    assert (done.returncode, done.stderr) == (2, b"tallador validate: -: the header does not name the column 'rut'\n")


@pytest.mark.parametrize(
    "argv",
    [
        ["--delimiter", ""],
        ["--delimiter", ";;"],
        ["--delimiter", '"'],
        ["--delimiter", "a"],
        ["--delimiter", "7"],
        ["--delimiter", "\u00a7"],
        ["--delimiter", "\n"],
        ["--column", "rut", "--delimiter", "ab"],
    ],
)
@pytest.mark.parametrize("command", ["validate", "normalize"])
def test_a_refused_delimiter_is_a_usage_error(command, argv):
    done = tallador(command, "--column", "rut", *argv, stdin="rut\n6-k\n")
    assert (done.returncode, done.stdout) == (2, b"")
    assert b"a delimiter is one ASCII character" in done.stderr


@pytest.mark.parametrize("command", ["validate", "normalize"])
def test_a_delimiter_without_a_column_is_a_usage_error(command):
    done = tallador(command, "--delimiter", ";", stdin="6-k\n")
    assert (done.returncode, done.stdout) == (2, b"")
    assert (
        done.stderr
        == f"tallador {command}: --delimiter separates the fields of CSV rows, which --column reads\n".encode()
    )


# Blank lines


def test_a_blank_line_is_one_of_str_isspace_characters(tmp_path):
    codes = [code for code in range(sys.maxunicode + 1) if not 0xD800 <= code <= 0xDFFF and code not in (10, 13)]
    path = tmp_path / "every-character"
    path.write_text("\n".join(chr(code) for code in codes), encoding="utf-8")
    taken = set()
    with open(path, "rb") as file:
        native.read_lines(file.fileno(), lambda line, text, reason: taken.add(line))
    blank = {number for number, code in enumerate(codes, 1) if chr(code).isspace()}
    assert len(blank) == len([c for c in range(sys.maxunicode + 1) if chr(c).isspace()]) - 2  # "\n" and "\r"
    assert taken == set(range(1, len(codes) + 1)) - blank
