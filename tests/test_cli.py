"""The command line: `python -m tallador`, the `tallador` script, and tallador.cli.main."""

import contextlib
import csv
import io
import json
import os
import pty
import re
import resource
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

from conftest import skip_under_leak_check
from tallador import plate, rut
from tallador.cli import main
from tallador.rut import iter_ruts


def refusal(function, *args):
    """The message with which an API function refuses the arguments."""
    with pytest.raises(ValueError) as info:
        function(*args)
    return str(info.value)


def check_digit_refusal(text):
    """Why `verifier` refuses the text: calc_check_digit(compact(text))'s reason."""
    return refusal(lambda: rut.calc_check_digit(rut.compact(text)))


def run(capsys, *argv, stdin=None, monkeypatch=None):
    """Runs main in this process; returns (status, stdout, stderr)."""
    if stdin is not None:
        monkeypatch.setattr("sys.stdin", io.StringIO(stdin))
    status = main(list(argv))
    out, err = capsys.readouterr()
    return status, out, err


def usage_error(capsys, *argv):
    with pytest.raises(SystemExit) as info:
        main(list(argv))
    return info.value.code, capsys.readouterr().err


# verifier


def test_verifier(capsys):
    assert run(capsys, "verifier", "12345678", "12.345.678", "72041", "100000000", "6") == (0, "5\n5\n0\n7\nK\n", "")


def test_verifier_names_a_bad_number_and_goes_on(capsys):
    status, out, err = run(capsys, "verifier", "12345678", "12a", "1")
    assert (status, out) == (1, "5\n9\n")
    assert err == f"argument:2: '12a': {check_digit_refusal('12a')}\n"


# validate

VALID_RUTS = [
    "12.345.678-5",
    "12345678-5",
    "123456785",
    " 12.345.678-5 ",
    "6-k",
    "6K",
    "72041-0",
    "100.000.000-7",
    "12.345.6785",
]


def test_validate_accepts_the_usual_forms(capsys):
    assert run(capsys, "validate", *VALID_RUTS) == (0, "", "")


def test_validate_prints_each_invalid_one_with_its_reason(capsys):
    status, out, err = run(capsys, "validate", "12.345.678-5", "27412265k12", "174.273.74k-k", "12345678-4", "7-K")
    assert (status, err) == (1, "")
    assert out.splitlines() == [
        "argument:2: '27412265k12': a RUT is 1 to 9 digits and a check character, but '27412265K12' has 11 characters",
        "argument:3: '174.273.74k-k': the number of a RUT is made of digits, but '17427374KK' holds 'K'",
        "argument:4: '12345678-4': the check character of 12345678 is '5', not '4'",
        "argument:5: '7-K': the check character of 7 is '8', not 'K'",
    ]


def test_validate_reads_standard_input_without_arguments(capsys, monkeypatch):
    status, out, _ = run(capsys, "validate", stdin="12345678-5\n\n  \n12345678-4\r\n6-k", monkeypatch=monkeypatch)
    assert (status, out) == (1, "-:4: '12345678-4': the check character of 12345678 is '5', not '4'\n")


def test_validate_mixes_arguments_standard_input_and_files(capsys, monkeypatch, tmp_path):
    first, second = tmp_path / "a.txt", tmp_path / "b.txt"
    first.write_text("12345678-5\n1-1\n", encoding="utf-8")
    second.write_text("6-0\n", encoding="utf-8")
    status, out, _ = run(
        capsys,
        "validate",
        "2-2",
        "-",
        "72041-0",
        "--file",
        str(first),
        str(second),
        stdin="3-3\n",
        monkeypatch=monkeypatch,
    )
    assert status == 1
    assert out.splitlines() == [
        "argument:1: '2-2': the check character of 2 is '7', not '2'",
        "-:1: '3-3': the check character of 3 is '5', not '3'",
        f"{first}:2: '1-1': the check character of 1 is '9', not '1'",
        f"{second}:1: '6-0': the check character of 6 is 'K', not '0'",
    ]


def test_validate_of_a_valid_file_succeeds(capsys, tmp_path):
    path = tmp_path / "ruts.txt"
    path.write_text("\n".join(VALID_RUTS) + "\n", encoding="utf-8")
    assert run(capsys, "validate", "--file", str(path)) == (0, "", "")


@pytest.mark.parametrize("make, reason", [(None, "No such file or directory"), ("mkdir", "Is a directory")])
def test_validate_of_an_unreadable_file_is_a_usage_error(capsys, tmp_path, make, reason):
    path = tmp_path / "ruts.txt"
    if make == "mkdir":
        path.mkdir(exist_ok=True)  # the leak check runs a test more than once
    status, _, err = run(capsys, "validate", "--file", str(path))
    assert status == 2
    assert err == f"tallador validate: {str(path)!r}: cannot read: {reason}\n"


# generate


def test_generate_is_reproducible_with_a_seed(capsys, rv):
    status, out, err = run(capsys, "generate", "5", "--min", "1000000", "--max", "25000000", "--seed", "7")
    assert (status, err) == (0, "")
    expected = rv.generate(5, 1000000, 25000000, seed=7)
    assert out == "".join(f"{item['correlative']}-{item['verifier']}\n" for item in expected)
    assert run(capsys, "generate", "5", "--min", "1000000", "--max", "25000000", "--seed", "7")[1] == out


def test_generate_draws_distinct_valid_ruts_in_the_range(capsys, rv):
    status, out, _ = run(capsys, "generate", "10", "--min", "1", "--max", "10", "--format", "jsonl")
    rows = [json.loads(line) for line in out.splitlines()]
    assert status == 0
    assert sorted(row["correlative"] for row in rows) == list(range(1, 11))
    for row in rows:
        assert list(row) == ["rut", "correlative", "verifier"]
        assert row["verifier"] == rv.calculate_verifier(row["correlative"])
        assert row["rut"] == f"{row['correlative']}-{row['verifier']}"


def test_generate_csv_dotted(capsys, rv):
    status, out, _ = run(
        capsys, "generate", "3", "--min", "10000000", "--max", "99999999", "--seed", "1", "--format", "csv", "--dotted"
    )
    rows = list(csv.DictReader(io.StringIO(out)))
    expected = rv.generate(3, 10000000, 99999999, seed=1)
    assert status == 0
    assert [(int(row["correlative"]), row["verifier"]) for row in rows] == [
        (item["correlative"], item["verifier"]) for item in expected
    ]
    for row in rows:
        digits = row["correlative"]
        assert row["rut"] == f"{digits[:2]}.{digits[2:5]}.{digits[5:]}-{row['verifier']}"


@pytest.mark.parametrize(
    "argv, subject, limit",
    [
        (["3", "--min", "10", "--max", "1"], "n=3, min=10, max=1", "'max' must be greater than min (10)"),
        (["0", "--min", "1", "--max", "10"], "n=0, min=1, max=10", "'n' must be at least 1"),
        (
            ["11", "--min", "1", "--max", "10", "--seed", "4"],
            "n=11, min=1, max=10, seed=4",
            "'n' must be at most max - min + 1 (10)",
        ),
        (
            ["3", "--min", "1", "--max", "10", "--seed", "-5"],
            "n=3, min=1, max=10, seed=-5",
            "'seed' must be at least 0",
        ),
        (["3", "--min", "0", "--max", "10"], "n=3, min=0, max=10", "'min' must be at least 1"),
        (
            ["3", "--min", "1000000000", "--max", "2147483647"],
            "n=3, min=1000000000, max=2147483647",
            "'max' must be at most 999999999",
        ),
    ],
)
def test_generate_names_arguments_beyond_the_limits_of_a_rut(capsys, argv, subject, limit):
    numbers = [int(value) for value in argv if not value.startswith("--")]
    with pytest.raises(ValueError) as info:
        iter_ruts(*numbers)
    assert limit in str(info.value)
    assert run(capsys, "generate", *argv) == (2, "", f"tallador generate: {subject}: {info.value}\n")


def test_generate_names_a_count_too_large_for_rs_verify(capsys):
    status, out, err = run(capsys, "generate", str(2**31), "--min", "1", "--max", "10")
    assert (status, out) == (2, "")
    assert err.startswith(f"tallador generate: n={2**31}, min=1, max=10: ") and err.count("\n") == 1


@pytest.mark.parametrize(
    "argv",
    [
        ["generate", "3", "--min", "1"],
        ["generate", "x", "--min", "1", "--max", "2"],
        ["generate"],
        ["generate", "3", "--min", "1", "--max", "9", "--format", "xml"],
        [],
        ["nothing"],
        ["validate", "--column", "0"],
        ["validate", "--column", ""],
        ["validate", "--column", "99999999999"],
    ],
)
def test_usage_errors_exit_with_2(capsys, argv):
    status, err = usage_error(capsys, *argv)
    assert status == 2 and err.startswith("usage: tallador")


# plate


def test_plate(capsys):
    status, out, err = run(capsys, "plate", "bcd12", " BB1234 ", "BCDF12", "BB0000")
    assert (status, err) == (0, "")
    assert out == (
        "BCD012\t123012\t3\tBCD012-3\tLLLNN\nBB1234\t5681234\t2\tBB1234-2\tLLNNNN\n"
        "BCDF12\t123412\t9\tBCDF12-9\tLLLLNN\nBB0000\t5680000\tK\tBB0000-K\tLLNNNN\n"
    )


def test_plate_names_each_refused_plate_and_goes_on(capsys):
    texts = ["AB-123", "bcd12", "aei123", "QQ1234", "\udcff"]
    status, out, err = run(capsys, "plate", *texts)
    assert (status, out) == (1, "BCD012\t123012\t3\tBCD012-3\tLLLNN\n")
    assert err.splitlines() == [
        shown(f"argument:{position}: {text!r}: {refusal(plate.validate, text)}")
        for position, text in enumerate(texts, 1)
        if text != "bcd12"
    ]


def shown(message):
    """A message as standard error shows it: a lone surrogate escaped."""
    return message.encode("utf-8", "backslashreplace").decode("utf-8")


def test_plate_reads_standard_input_with_line_numbers(capsys, monkeypatch):
    status, out, err = run(capsys, "plate", "--format", "jsonl", stdin="bcd12\n\nAB-123\n", monkeypatch=monkeypatch)
    assert status == 1
    assert [json.loads(line) for line in out.splitlines()] == [
        {
            "ppu": "bcd12",
            "normalized": "BCD012",
            "numeric": 123012,
            "verifier": "3",
            "complete": "BCD012-3",
            "format": "LLLNN",
        }
    ]
    assert err == f"-:3: 'AB-123': {refusal(plate.validate, 'AB-123')}\n"


def test_plate_csv_keeps_the_plate_as_given(capsys):
    status, out, _ = run(capsys, "plate", " bcd12", "PPPP00", "--format", "csv")
    assert status == 0
    assert out == (
        "ppu,normalized,numeric,verifier,complete,format\n"
        " bcd12,BCD012,123012,3,BCD012-3,LLLNN\nPPPP00,PPPP00,0,0,PPPP00-0,LLLLNN\n"
    )


# help, the two ways in, and a closed pipe


@pytest.mark.parametrize("command", [[], ["verifier"], ["validate"], ["normalize"], ["generate"], ["plate"]])
def test_help_documents_the_exit_status(capsys, command):
    with pytest.raises(SystemExit) as info:
        main([*command, "--help"])
    out = capsys.readouterr().out
    assert info.value.code == 0
    assert "exit status:\n  0  done" in out and "\n  1  some input" in out and "\n  2  usage error" in out


# The installed script, beside the interpreter as an environment has it; an
# install without one (pip install --target) runs the package instead.
SCRIPT = Path(sys.executable).parent / "tallador"
MODULE = [sys.executable, "-m", "tallador"]
COMMAND = [str(SCRIPT)] if SCRIPT.exists() else MODULE


@pytest.mark.parametrize("command", [MODULE, [str(SCRIPT)]], ids=["python -m", "script"])
def test_entry_points(command):
    if not Path(command[0]).exists():
        pytest.skip(f"no script {SCRIPT}: the package was installed without one")
    done = subprocess.run([*command, "plate", "bcd12"], capture_output=True, text=True)
    assert (done.returncode, done.stdout, done.stderr) == (0, "BCD012\t123012\t3\tBCD012-3\tLLLNN\n", "")
    refused = subprocess.run([*command, "validate", "12345678-4"], capture_output=True, text=True)
    assert refused.returncode == 1
    misused = subprocess.run([*command, "generate"], capture_output=True, text=True)
    assert misused.returncode == 2 and "usage: tallador generate" in misused.stderr


def test_a_closed_pipe_stops_quietly():
    with subprocess.Popen(
        [*MODULE, "generate", "300000", "--min", "1", "--max", "9999999"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    ) as child:
        assert child.stdout.readline()
        child.stdout.close()
        err = child.stderr.read()
    assert (child.returncode, err) == (1, b"")


# Through the installed command, with real files


def tallador(*argv, stdin=None, stdout=subprocess.PIPE):
    """Runs the installed command; returns the finished process (bytes)."""
    return subprocess.run([*COMMAND, *argv], input=stdin, stdout=stdout, stderr=subprocess.PIPE)


@pytest.fixture
def messy(tmp_path):
    """A file with a byte-order mark, CRLF ends, blank lines, a Latin-1 line and two invalid RUTs."""
    path = tmp_path / "messy.txt"
    path.write_bytes(b"\xef\xbb\xbf12.345.678-5\r\n\r\n   \r\n6-k\r\n7-K\r\nJos\xe9\r\n72041-0\r\n12345678-4")
    return path


def test_validate_reads_a_messy_file_to_its_end(messy):
    done = tallador("validate", "--file", str(messy))
    assert (done.returncode, done.stderr) == (1, b"")
    assert done.stdout.decode().splitlines() == [
        f"{messy}:5: '7-K': the check character of 7 is '8', not 'K'",
        f"{messy}:6: 'Jos\\xe9': the line is not UTF-8: byte 0xE9 at column 4 does not decode",
        f"{messy}:8: '12345678-4': the check character of 12345678 is '5', not '4'",
    ]


def test_validate_reads_standard_input_as_it_reads_a_file(messy):
    done = tallador("validate", stdin=messy.read_bytes())
    assert done.returncode == 1
    assert [line.split(":")[1] for line in done.stdout.decode().splitlines()] == ["5", "6", "8"]


def test_a_byte_order_mark_and_crlf_alone_leave_a_valid_file_valid(tmp_path):
    path = tmp_path / "windows.txt"
    path.write_bytes("\ufeff12.345.678-5\r\n6-K\r\n".encode())
    assert tallador("validate", "--file", str(path)).returncode == 0


def test_a_missing_file_is_named_and_the_others_are_still_read(tmp_path, messy):
    missing, valid = tmp_path / "missing.txt", tmp_path / "valid.txt"
    valid.write_text("6-k\n1-1\n")
    done = tallador("validate", "--file", str(missing), str(messy), str(valid))
    assert done.returncode == 2
    assert done.stderr.decode() == f"tallador validate: {str(missing)!r}: cannot read: No such file or directory\n"
    out = done.stdout.decode().splitlines()
    assert len(out) == 4 and out[-1] == f"{valid}:2: '1-1': the check character of 1 is '9', not '1'"


def generated(tmp_path, form, *more):
    path = tmp_path / f"ruts.{form}"
    with path.open("wb") as out:
        done = tallador(
            "generate", "2000", "--min", "1", "--max", "99999999", "--seed", "3", "--format", form, *more, stdout=out
        )
    assert done.returncode == 0
    return path


@pytest.mark.parametrize("form", ["csv", "jsonl"])
@pytest.mark.parametrize("column", ["rut", "1"])
@pytest.mark.parametrize("dotted", [[], ["--dotted"]], ids=["plain", "dotted"])
def test_validate_reads_generates_own_output_as_it_is(tmp_path, form, column, dotted):
    path = generated(tmp_path, form, *dotted)
    done = tallador("validate", "--file", str(path), "--column", column)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")


def test_validate_names_the_bad_rows_of_a_column(tmp_path):
    rows = tmp_path / "rows.csv"
    rows.write_text('id,rut\n1,12.345.678-5\n2,"7-K"\n3\n4,"6-k\n')
    objects = tmp_path / "rows.jsonl"
    objects.write_text('{"rut": "6-k"}\n{"rut": "7-K"}\n{"id": 3}\n[1]\n{"rut": {"n": 6}}\n')
    done = tallador("validate", "--column", "rut", "--file", str(rows), str(objects))
    assert done.returncode == 1
    assert done.stdout.decode().splitlines() == [
        f"{rows}:3: '7-K': the check character of 7 is '8', not 'K'",
        f"{rows}:4: '3': the row has no column 'rut'",
        f"{rows}:5: '4,\"6-k': the row is not a CSV record: a quoted field is not closed on its line",
        f"{objects}:2: '7-K': the check character of 7 is '8', not 'K'",
        f"{objects}:3: '{{\"id\": 3}}': the object has no key 'rut'",
        f"{objects}:4: '[1]': the line is not a JSON object",
        f"{objects}:5: '{{\"rut\": {{\"n\": 6}}}}': the key 'rut' holds an object, not a RUT",
    ]


def test_a_header_without_the_column_is_named_and_the_file_skipped(tmp_path):
    path = generated(tmp_path, "csv")
    done = tallador("validate", "--column", "RUT", "--file", str(path), str(path))
    assert (done.returncode, done.stdout) == (2, b"")
    assert (
        done.stderr.decode().splitlines()
        == [f"tallador validate: {path}: the header does not name the column 'RUT'"] * 2
    )


def test_verifier_reads_standard_input():
    done = tallador("verifier", stdin=b"\xef\xbb\xbf12345678\r\n\n12.345.678\n1a\nJos\xe9\n6\n")
    assert (done.returncode, done.stdout) == (1, b"5\n5\nK\n")
    assert done.stderr.decode().splitlines() == [
        f"-:4: '1a': {check_digit_refusal('1a')}",
        "-:5: 'Jos\\xe9': the line is not UTF-8: byte 0xE9 at column 4 does not decode",
    ]


@pytest.mark.parametrize(
    "argv",
    [
        ["generate", "100000", "--min", "1", "--max", "9999999"],
        ["validate", "1-1", "2-2"],
        ["plate", "bcd12"],
        ["verifier", "1"],
        ["normalize", "6-k"],
    ],
)
def test_a_full_disk_is_one_line_and_status_1(argv):
    with open("/dev/full", "wb") as full:
        done = tallador(*argv, stdout=full)
    assert done.returncode == 1
    assert done.stderr == f"tallador {argv[0]}: cannot write the output: No space left on device\n".encode()


def interruptible():
    """In the child: Ctrl-C's own handling, even where this process was started with SIGINT ignored
    (as a shell does for a job in the background), which the interpreter would keep."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def waiting_to_write(child):
    """Whether the process waits to write its standard output: in a write to descriptor 1, or in a poll of
    one descriptor, the wait of the native writer for an output that takes nothing now."""
    call = Path(f"/proc/{child.pid}/syscall").read_text().split()  # "running" between system calls
    return len(call) > 2 and ((call[0] == "1" and int(call[1], 16) == 1) or (call[0] == "7" and int(call[2], 16) == 1))


def wait_until_writing_waits(child):
    """Waits (in steps, with no time limit) until the child waits on its full output, or has ended."""
    while child.poll() is None and not waiting_to_write(child):
        time.sleep(0.01)


def feed(pipe, data):
    """Writes data to the child's standard input from a thread, as a producer would; the child may leave first."""

    def write():
        with contextlib.suppress(BrokenPipeError, OSError):
            pipe.write(data)
            pipe.close()

    thread = threading.Thread(target=write, daemon=True)
    thread.start()
    return thread


# The inputs, and what each line of the output of a command over them is: a large output, to fill any pipe.
OUTPUT_LINES = {
    "validate": (b"7-K\n" * 80_000, re.compile(r"(-|.*\.txt):\d+: '7-K': the check character of 7 is '8', not 'K'")),
    "normalize": (b"12.345.678-5\n" * 300_000, re.compile("123456785")),
    "verifier": (b"12345678\n" * 300_000, re.compile("5")),
    "plate": (b"bcd12\n" * 100_000, re.compile("BCD012\t123012\t3\tBCD012-3\tLLLNN")),
    "generate": (b"", re.compile(r"\d{1,9}-[\dK]")),
}
GENERATE = ["3000000", "--min", "1", "--max", "999999999", "--seed", "1"]


def started(tmp_path, command, source, stdout):
    """The command started over its input from `source`: a file named with --file, standard input as a pipe
    or as a redirected file, or none (generate)."""
    data, _ = OUTPUT_LINES[command]
    path = tmp_path / "input.txt"
    path.write_bytes(data)
    argv = {"file": [command, "--file", str(path)], "none": [command, *GENERATE]}.get(source, [command])
    with path.open("rb") as file:  # the child's own copy stays open
        stdin = file if source == "redirected" else subprocess.PIPE if source == "pipe" else subprocess.DEVNULL
        child = subprocess.Popen(
            [*COMMAND, *argv], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, preexec_fn=interruptible
        )
    if source == "pipe":
        feed(child.stdin, data)
    return child


def whole_lines(command, out):
    """Whether the output is whole lines, each one the command writes."""
    _, line = OUTPUT_LINES[command]
    return out.endswith(b"\n") and all(line.fullmatch(text) for text in out.decode().split("\n")[:-1])


STOPPED_READERS = [
    ("validate", "file"),
    ("validate", "pipe"),
    ("normalize", "file"),
    ("normalize", "pipe"),
    ("verifier", "pipe"),
    ("verifier", "redirected"),
    ("plate", "pipe"),
    ("plate", "redirected"),
    ("generate", "none"),
]


@pytest.mark.parametrize("command, source", STOPPED_READERS, ids=[" ".join(case) for case in STOPPED_READERS])
def test_sigint_while_the_reader_stalls_leaves_whole_lines_and_130(tmp_path, command, source):
    with started(tmp_path, command, source, subprocess.PIPE) as child:
        wait_until_writing_waits(child)  # the reader has stopped: the output is full
        child.send_signal(signal.SIGINT)
        out = child.stdout.read()
        err = child.stderr.read()
    assert (child.returncode, err) == (130, f"tallador {command}: interrupted\n".encode())
    assert out and whole_lines(command, out)


@pytest.mark.parametrize("command, source", STOPPED_READERS, ids=[" ".join(case) for case in STOPPED_READERS])
def test_a_non_blocking_standard_output_is_waited_on_and_left_non_blocking(tmp_path, command, source):
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    with open(read_end, "rb") as reading, started(tmp_path, command, source, write_end) as child:
        os.close(write_end)
        wait_until_writing_waits(child)  # a reader that stalls: the child must wait, not fail
        flags = output_flags(child)
        out = reading.read()
        err = child.stderr.read()
    assert (child.returncode, err) == (1 if command == "validate" else 0, b"")
    assert flags is not None and flags & os.O_NONBLOCK  # left as the other processes sharing it set it
    data, _ = OUTPUT_LINES[command]
    lines = int(GENERATE[0]) if command == "generate" else data.count(b"\n")
    assert whole_lines(command, out) and out.count(b"\n") == lines


def output_flags(child):
    """The file status flags of the child's standard output, or None once it has ended."""
    try:
        fields = dict(line.split(":", 1) for line in Path(f"/proc/{child.pid}/fdinfo/1").read_text().splitlines())
    except OSError:
        return None
    return int(fields["flags"], 8)


def test_sigint_ends_a_large_generate_with_130_and_whole_lines():
    with subprocess.Popen(
        [*COMMAND, "generate", "30000000", "--min", "1", "--max", "999999999", "--seed", "1"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=interruptible,
    ) as child:
        first = child.stdout.readline()
        child.send_signal(signal.SIGINT)
        out = first + child.stdout.read()
        err = child.stderr.read()
    assert (child.returncode, err) == (130, b"tallador generate: interrupted\n")
    lines = out.decode().split("\n")
    assert lines[-1] == "" and 0 < len(lines) - 1 < 30000000
    assert all(line.rpartition("-")[0].isdecimal() for line in lines[:-1])


@pytest.mark.parametrize(
    "argv, message",
    [
        (
            ["1", "--min", "1", "--max", str(2**31)],
            f"argument 'max' must be at most 999999999, the greatest number of a RUT, not {2**31}",
        ),
        (
            ["1", "--min", str(2**40), "--max", str(2**41)],
            f"argument 'max' must be at most 999999999, the greatest number of a RUT, not {2**41}",
        ),
        (["1", "--min", str(2**40), "--max", "5"], f"argument 'max' must be greater than min ({2**40}), not 5"),
        (
            ["1", "--min", "1", "--max", "5", "--seed", str(2**63)],
            f"argument 'seed' must be at most {2**63 - 1}, not {2**63}",
        ),
        (["1", "--min", "5", "--max", "5"], "argument 'max' must be greater than min (5), not 5"),
    ],
)
def test_generate_names_bounds_beyond_its_limits(capsys, argv, message):
    status, out, err = run(capsys, "generate", *argv)
    assert (status, out) == (2, "")
    assert err.startswith("tallador generate: n=1, ") and message in err and err.count("\n") == 1


def test_generate_help_states_the_limits(capsys):
    with pytest.raises(SystemExit):
        main(["generate", "--help"])
    out = capsys.readouterr().out
    assert "1 <= MIN < MAX <= 999999999" in out and "MIN equal to MAX is refused" in out
    assert "1 <= N <= MAX - MIN + 1" in out and f"0 <= SEED <= {2**63 - 1}" in out


def test_plate_prints_the_layout_in_every_format():
    assert (
        tallador("plate", "bcd12", "BB1234").stdout
        == b"BCD012\t123012\t3\tBCD012-3\tLLLNN\nBB1234\t5681234\t2\tBB1234-2\tLLNNNN\n"
    )
    rows = [json.loads(line) for line in tallador("plate", "--format", "jsonl", stdin=b"hjkl23\n").stdout.splitlines()]
    assert [row["format"] for row in rows] == ["LLLLNN"]


def waiting_for_standard_input(child):
    """Whether the process is inside a read of its descriptor 0."""
    return Path(f"/proc/{child.pid}/syscall").read_text().startswith("0 0x0 ")


@pytest.mark.parametrize(
    "argv", [["validate"], ["validate", "--column", "rut"], ["verifier"], ["plate"], ["normalize"]]
)
def test_sigint_ends_a_command_that_waits_for_input_with_130(argv):
    with subprocess.Popen(
        [*COMMAND, *argv],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=interruptible,
    ) as child:
        while not waiting_for_standard_input(child):
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate()
    assert (child.returncode, out, err) == (130, b"", f"tallador {argv[0]}: interrupted\n".encode())


def test_validate_of_a_file_reports_exactly_the_lines_that_is_valid_refuses(tmp_path):
    random = __import__("random").Random(13)
    pieces = [
        "12.345.678-5",
        "6-k",
        "7-K",
        "0",
        "K",
        "-",
        ".",
        " ",
        "\t",
        "\u00a0",
        "\u2010",
        "CL",
        "é",
        "1",
        "9",
        "\r",
        "\ufeff",
        '"',
        ",",
        "{",
        "}",
    ]
    lines = ["6-k"] + ["".join(random.choice(pieces) for _ in range(random.randint(0, 6))) for _ in range(5000)]
    path = tmp_path / "random.txt"
    path.write_text("\n".join(lines), encoding="utf-8", newline="")
    done = tallador("validate", "--file", str(path))
    reported = [int(line.split(":")[1]) for line in done.stdout.decode().split("\n")[:-1]]
    expected = [
        number
        for number, line in enumerate(lines, 1)
        if line.removesuffix("\r").strip() and not rut.is_valid(line.removesuffix("\r"))
    ]
    assert reported == expected


def test_the_native_reader_lets_other_threads_run_while_it_waits():
    # The reader blocks on an empty pipe; only another thread of this process
    # can write the line it waits for, so it must not hold the interpreter.
    import os
    import threading

    from tallador.core.impl.rs_text import cli

    reading, writing = os.pipe()
    found = []
    reader = threading.Thread(target=lambda: found.append(cli.check_ruts(reading, None, lambda *a: found.append(a))))
    reader.start()
    os.write(writing, b"6-k\n7-K\n")
    os.close(writing)
    reader.join(60)
    os.close(reading)
    assert found == [(2, "7-K", None), 2]


@pytest.mark.parametrize(
    "argv, error",
    [
        ((-1, None, print), OSError),
        ((0, 0, print), ValueError),
        ((0, "", print), ValueError),
        ((0, None, 5), TypeError),
        ((0, 1.5, print), TypeError),
        (("0", None, print), TypeError),
        ((0, None, print, 0), ValueError),
        ((0, None, print, -3), ValueError),
        ((0, None, print, 2.0), TypeError),
        ((0, None, print, "4"), TypeError),
        ((0, None, print, 4, 5), TypeError),
        ((0, "rut", print, 1, None, ";;"), ValueError),
        ((0, "rut", print, 1, None, '"'), ValueError),
        ((0, "rut", print, 1, None, "a"), ValueError),
        ((0, "rut", print, 1, None, "\u00a7"), ValueError),
        ((0, "rut", print, 1, None, ""), ValueError),
        ((0, "rut", print, 1, None, 59), TypeError),
    ],
)
def test_the_native_reader_refuses_bad_arguments(argv, error):
    from tallador.core.impl.rs_text import cli

    with pytest.raises(error):
        cli.check_ruts(*argv)


# Closed standard descriptors, out-of-range options, blank lines and long lines


def closed(redirect, *argv, stdin=None):
    """Runs the installed command under sh with the redirection `redirect` (such as "<&-", which closes
    standard input); returns the finished process (bytes; a closed stream reads as b"")."""
    return subprocess.run(["sh", "-c", f'exec "$0" "$@" {redirect}', *COMMAND, *argv], input=stdin, capture_output=True)


@pytest.mark.parametrize(
    "argv",
    [
        ["validate"],
        ["validate", "--column", "rut"],
        ["verifier"],
        ["plate"],
        ["plate", "-", "bcd12"],
        ["normalize"],
        ["normalize", "--column", "rut"],
    ],
)
def test_a_closed_standard_input_is_one_line_and_status_2(argv):
    done = closed("<&-", *argv)
    assert (done.returncode, done.stderr) == (
        2,
        f"tallador {argv[0]}: '-': cannot read: Bad file descriptor\n".encode(),
    )
    assert done.stdout == (b"BCD012\t123012\t3\tBCD012-3\tLLLNN\n" if "bcd12" in argv else b"")


def test_a_file_is_not_taken_for_a_closed_standard_input(tmp_path):
    path = tmp_path / "ruts.txt"
    path.write_text("7-K\n")
    done = closed("<&-", "validate", "-", "--file", str(path))
    assert done.returncode == 2
    assert done.stdout == f"{path}:1: '7-K': the check character of 7 is '8', not 'K'\n".encode()
    assert done.stderr == b"tallador validate: '-': cannot read: Bad file descriptor\n"


@pytest.mark.parametrize(
    "argv",
    [
        ["generate", "3", "--min", "1", "--max", "9"],
        ["validate", "1-1"],
        ["verifier", "1"],
        ["plate", "bcd12"],
        ["plate", "--format", "csv"],
        ["--help"],
    ],
)
def test_a_closed_standard_output_is_one_line_and_status_1(argv):
    done = closed(">&-", *argv, stdin=b"bcd12\n")
    command = f"tallador {argv[0]}" if argv[0] != "--help" else "tallador"
    assert (done.returncode, done.stderr) == (1, f"{command}: cannot write the output: Bad file descriptor\n".encode())


@pytest.mark.parametrize(
    "argv, status, out",
    [
        (["verifier", "1a", "6"], 1, b"K\n"),
        (["plate", "AB-123", "bcd12"], 1, b"BCD012\t123012\t3\tBCD012-3\tLLLNN\n"),
        (["validate", "1-1", "6-k"], 1, b"argument:1: '1-1': the check character of 1 is '9', not '1'\n"),
        (["validate", "6-k", "--file", "/nonexistent"], 2, b""),
        (["generate", "1", "--min", "1", "--max", "3000000000"], 2, b""),
        (["validate", "--column", "0"], 2, b""),
        (["verifier", "-"], 1, b"5\n"),
    ],
)
def test_a_closed_standard_error_leaves_the_data_alone_and_the_status_tells(argv, status, out):
    done = closed("2>&-", *argv, stdin=b"12345678\nJos\xe9\n")
    assert (done.returncode, done.stdout) == (status, out)


def test_closed_output_and_error_leave_the_status_alone():
    assert closed(">&- 2>&-", "generate", "3", "--min", "1", "--max", "9").returncode == 1
    assert closed("<&- >&- 2>&-", "verifier").returncode == 2


@pytest.mark.parametrize(
    "argv",
    [
        ["validate", "--column", "99999999999"],
        ["validate", "--column", str(2**31)],
        ["validate", "--column", "9" * 5000],
        ["validate", "--column", "0" * 20 + "1" * 11],
        ["generate", "9" * 5000, "--min", "1", "--max", "2"],
        ["generate", "1", "--min", "1", "--max", "2", "--seed", "9" * 5000],
    ],
    ids=["11 digits", "2**31", "5000 digits", "leading zeros", "n of 5000 digits", "seed of 5000 digits"],
)
def test_an_option_beyond_what_the_reader_takes_is_a_usage_error(argv):
    done = tallador(*argv, stdin=b"")
    err = done.stderr.decode()
    assert (done.returncode, done.stdout) == (2, b"")
    assert err.startswith("usage: tallador") and "Traceback" not in err
    assert err.count("error:") == 1 and err.splitlines()[-1].startswith(f"tallador {argv[0]}: error: argument")


def test_the_largest_column_number_reaches_the_reader():
    done = tallador("validate", "--column", str(2**31 - 1), "--column", "0" * 20 + "1", stdin=b"rut\n6-k\n")
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    done = tallador("validate", "--column", str(2**31 - 1), stdin=b"rut\n6-k\n")
    assert done.stdout == f"-:2: '6-k': the row has no column {2**31 - 1}\n".encode()


# Every character that str.strip() removes, and the separators among them
# that Unicode's White_Space leaves out.
BLANKS = [
    "\x1c",
    "\x1d",
    "\x1e",
    "\x1f",
    "\x85",
    "\xa0",
    "\u1680",
    "\u2000",
    "\u200a",
    "\u2028",
    "\u2029",
    "\u202f",
    "\u205f",
    "\u3000",
    " \t\x0b\x0c\r",
    "\x1c \u3000\x1f",
]


@pytest.mark.parametrize("blank", BLANKS, ids=ascii)
@pytest.mark.parametrize(
    "argv, line, out",
    [
        (["validate"], "6-k", b""),
        (["validate", "--column", "rut"], "6-k", b""),
        (["verifier"], "6", b"K\n"),
        (["plate"], "bcd12", b"BCD012\t123012\t3\tBCD012-3\tLLLNN\n"),
    ],
)
def test_a_line_that_str_strip_empties_is_blank_to_every_command(blank, argv, line, out):
    assert not blank.strip()
    lines = ["rut"] * ("--column" in argv) + [blank, line, blank + "\r"]
    done = tallador(*argv, stdin="\n".join(lines).encode())
    assert (done.returncode, done.stdout, done.stderr) == (0, out, b"")


@pytest.mark.parametrize("argv", [["validate"], ["verifier"], ["plate"]])
def test_a_line_that_str_strip_keeps_is_read_by_every_command(argv):
    done = tallador(*argv, stdin="\u200b\n".encode())  # ZERO WIDTH SPACE: no blank to str.strip
    assert done.returncode == 1
    assert f"-:1: {'\u200b'!r}: " in (done.stdout if argv == ["validate"] else done.stderr).decode()


TOO_LONG = "the line is too long: more than 1048576 bytes"


def test_a_line_beyond_1_mib_is_named_by_its_start_and_reading_goes_on(capsys, monkeypatch):
    at_bound, beyond = "1" * (1 << 20), "2" * ((1 << 20) + 1)
    status, out, err = run(capsys, "verifier", stdin=f"{at_bound}\r\n6\n{beyond}\n", monkeypatch=monkeypatch)
    assert (status, out) == (1, f"{rut.calc_check_digit(at_bound)}\nK\n")
    assert err.splitlines() == [f"-:3: '{'2' * 40}...': {TOO_LONG}"]


def address_space():
    """The address space, in bytes, of an interpreter that has loaded tallador.cli, as the command does."""
    done = subprocess.run(
        [sys.executable, "-c", "import tallador.cli; print(open('/proc/self/status').read())"],
        capture_output=True,
        text=True,
        check=True,
    )
    size = next(line for line in done.stdout.splitlines() if line.startswith("VmSize:"))
    return int(size.split()[1]) * 1024


HALF_GIB_LINE = 512 << 20


@pytest.mark.parametrize(
    "argv, next_line, out, err",
    [
        (["validate"], "6-k", f"-:1: '{'1' * 40}...': {TOO_LONG}\n", ""),
        (["verifier"], "6", "K\n", f"-:1: '{'1' * 40}...': {TOO_LONG}\n"),
        (["plate"], "bcd12", "BCD012\t123012\t3\tBCD012-3\tLLLNN\n", f"-:1: '{'1' * 40}...': {TOO_LONG}\n"),
    ],
)
def test_a_line_of_half_a_gib_is_too_long_in_bounded_memory(argv, next_line, out, err):
    # 400 MiB more than the interpreter needs: a reader that held the line would run out.
    cap = address_space() + (400 << 20)

    def capped():
        resource.setrlimit(resource.RLIMIT_AS, (cap, resource.getrlimit(resource.RLIMIT_AS)[1]))

    feed = f"head -c {HALF_GIB_LINE} /dev/zero | tr '\\0' 1; printf '\\n{next_line}\\n'"
    with subprocess.Popen(["sh", "-c", feed], stdout=subprocess.PIPE) as source:
        done = subprocess.run(
            [*COMMAND, *argv], stdin=source.stdout, capture_output=True, preexec_fn=capped, timeout=300
        )
    assert (done.returncode, done.stdout.decode(), done.stderr.decode()) == (1, out, err)


@pytest.mark.usefixtures("in_other_processes")
@pytest.mark.parametrize("command", ["validate", "normalize"])
def test_a_reading_short_of_memory_ends_with_one_line(tmp_path, command):
    # Address spaces from a few MiB below what the interpreter takes to load the command, to some MiB above:
    # once the command runs, each run ends whole, or with one line, what it wrote before cut at a line.
    # Below, the interpreter or the loader may fail on its own before the command runs.
    path = tmp_path / "ruts.txt"
    path.write_bytes(b"".join(b"7-K\n" if i % 997 == 5 else b"12.345.678-5\n" for i in range(200_000)))
    whole = tallador(command, "--threads", "1", "--file", str(path))
    base, outcomes = address_space(), set()
    for extra in range(-4, 24):
        cap = base + (extra << 20)

        def capped(cap=cap):
            resource.setrlimit(resource.RLIMIT_AS, (cap, resource.getrlimit(resource.RLIMIT_AS)[1]))

        done = subprocess.run(
            [*COMMAND, command, "--threads", "1", "--file", str(path)],
            capture_output=True,
            preexec_fn=capped,
            timeout=120,
        )
        said = done.stderr.decode(errors="replace").splitlines()
        if (done.returncode, done.stdout, done.stderr) == (whole.returncode, whole.stdout, whole.stderr):
            outcomes.add("whole")
        elif said[-1:] in ([f"tallador {command}: out of memory"], ["tallador: out of memory"]):
            outcomes.add("short")
            assert done.returncode == 1, extra
            assert whole.stdout.startswith(done.stdout) and done.stdout[-1:] in (b"", b"\n"), extra
            assert whole.stderr.decode().splitlines()[: len(said) - 1] == said[:-1], extra
        else:
            # No traceback through the command's own functions (loading its module may fail).
            assert done.returncode != 0, extra
            assert not re.search(
                r'tallador/cli\.py", line \d+, in (?!<module>)', done.stderr.decode(errors="replace")
            ), extra
    assert outcomes == {"whole", "short"}


def without_getrandom():
    """In the child: a seccomp filter by which getrandom(2) fails with ENOSYS from then on, exec included
    (the interpreter then seeds its hashes from /dev/urandom, while the generator has no source left)."""
    import ctypes
    import errno

    class Filter(ctypes.Structure):
        _fields_ = [("code", ctypes.c_ushort), ("jt", ctypes.c_ubyte), ("jf", ctypes.c_ubyte), ("k", ctypes.c_uint)]

    class Program(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.POINTER(Filter))]

    getrandom = 318  # x86_64
    program = (Filter * 4)(
        Filter(0x20, 0, 0, 0),
        Filter(0x15, 0, 1, getrandom),
        Filter(0x06, 0, 0, 0x00050000 | errno.ENOSYS),
        Filter(0x06, 0, 0, 0x7FFF0000),
    )
    libc = ctypes.CDLL(None)
    if libc.prctl(38, 1, 0, 0, 0) != 0 or libc.prctl(22, 2, ctypes.byref(Program(4, program)), 0, 0) != 0:
        raise OSError("no seccomp filter")


@pytest.mark.skipif(__import__("platform").machine() != "x86_64", reason="the filter names x86_64's getrandom")
def test_a_generator_without_entropy_is_one_line_and_status_1():
    done = subprocess.run(
        [*COMMAND, "generate", "3", "--min", "1", "--max", "9"], capture_output=True, preexec_fn=without_getrandom
    )
    err = done.stderr.decode()
    assert (done.returncode, done.stdout, err.count("\n")) == (1, b"", 1)
    assert err.startswith("tallador generate: n=3, min=1, max=9: ") and "Traceback" not in err


# Inputs that hold controls and format characters: ESC and BEL (a terminal's title), a carriage
# return (a forged line of a log), U+202E (text shown backwards).
HOSTILE = ["12\x1b]0;pwned\x0734-5", "12345678-4\rOK", "12\u202e345678-5", "12\x1b[2J34-5"]


@pytest.mark.parametrize("text", HOSTILE, ids=ascii)
def test_findings_show_controls_and_format_characters_escaped(tmp_path, text):
    path = tmp_path / "ruts.txt"
    path.write_text(text + "\n", encoding="utf-8")
    for done in (
        tallador("validate", text),
        tallador("validate", stdin=(text + "\n").encode()),
        tallador("validate", "--file", str(path)),
        tallador("verifier", stdin=(text + "\n").encode()),
        tallador("plate", stdin=(text + "\n").encode()),
    ):
        assert done.returncode == 1
        for shown in (done.stdout.decode(), done.stderr.decode()):
            assert all(line.isprintable() for line in shown.splitlines()), shown
        assert repr(text)[1:-1] in (done.stdout + done.stderr).decode()


def test_validate_reads_leading_zeros_and_refuses_the_number_0():
    done = tallador("validate", stdin=b"0012345678-5\n0-0\n012.345.678-5\n")
    assert done.returncode == 1
    assert done.stdout == b"-:2: '0-0': a RUT's number is at least 1, but the number of '00' is 0\n"


# The command line reads as the API does


@pytest.mark.parametrize(
    "texts", [["BB-1234", "bb 1234", "BB\u00b71234", " bb.12-34 "], ["bcd 12", "BCD-12", "b.c.d 1\u00b72"]]
)
def test_plate_reads_as_tallador_plate_does(texts):
    done = tallador("plate", *texts)
    ppu = plate.Ppu(plate.compact(texts[0]))
    row = f"{ppu.normalized}\t{ppu.numeric}\t{ppu.verifier}\t{ppu.complete}\t{ppu.format}\n"
    assert (done.returncode, done.stdout.decode(), done.stderr) == (0, row * len(texts), b"")


@pytest.mark.parametrize(
    "text",
    [
        "12345678",
        "012345678",
        "12.345.678",
        " 12 345 678 ",
        "CL12345678",
        "0",
        "00000000000000000000072041",
        "12345678-",
        "12-34",
        "12a",
        "12,345",
    ],
)
def test_verifier_answers_calc_check_digit_of_compact(text):
    done = tallador("verifier", text)
    try:
        expected = (0, f"{rut.calc_check_digit(rut.compact(text))}\n", "")
    except rut.InvalidRut as error:
        expected = (1, "", f"argument:1: {text!r}: {error}\n")
    assert (done.returncode, done.stdout.decode(), done.stderr.decode()) == expected


# A whole RUT read as a number would be answered for the number with its check character as one more digit.
@pytest.mark.parametrize("text", ["12.345.678-5", "6-k", " 6 - K ", "12345678\u20105", "12345678-\uff15", "-5"])
def test_verifier_refuses_a_whole_rut_as_a_finding(text):
    finding = f"{text!r}: already ends in a check character after a hyphen: give the number alone"
    done = tallador("verifier", text, "6")
    assert (done.returncode, done.stdout, done.stderr.decode()) == (1, b"K\n", f"argument:1: {finding}\n")
    piped = tallador("verifier", stdin=f"6\n{text}\n".encode())
    assert (piped.returncode, piped.stdout, piped.stderr.decode()) == (1, b"K\n", f"-:2: {finding}\n")


@pytest.mark.parametrize("text", ["", " ", "\t\u00a0", "\u3000"])
def test_verifier_refuses_an_empty_or_blank_number_as_a_usage_error(text):
    done = tallador("verifier", "6", text)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode().splitlines()[-1] == (
        f"tallador verifier: error: argument NUMBER: a number cannot be empty or blank, not {text!r}"
    )


NOT_UTF8 = "'Jos\\xe9': the line is not UTF-8: byte 0xE9 at column 4 does not decode"


@pytest.mark.parametrize(
    "argv, stdin, stream, findings",
    [
        (
            ["validate", "6-k", "7-K", "-"],
            b"6-k\nJos\xe9\n7-K\n",
            "stdout",
            [
                "argument:2: '7-K': the check character of 7 is '8', not 'K'",
                f"-:2: {NOT_UTF8}",
                "-:3: '7-K': the check character of 7 is '8', not 'K'",
            ],
        ),
        (
            ["verifier", "1a", "-"],
            b"Jos\xe9\n6\n",
            "stderr",
            [f"argument:1: '1a': {check_digit_refusal('1a')}", f"-:1: {NOT_UTF8}"],
        ),
        (
            ["plate", "-", "AB-123"],
            b"Jos\xe9\n",
            "stderr",
            [f"-:1: {NOT_UTF8}", f"argument:2: 'AB-123': {refusal(plate.validate, 'AB-123')}"],
        ),
        (
            ["normalize", "7-K", "-"],
            b"6-k\nJos\xe9\n",
            "stderr",
            ["argument:1: '7-K': the check character of 7 is '8', not 'K'", f"-:2: {NOT_UTF8}"],
        ),
    ],
    ids=["validate", "verifier", "plate", "normalize"],
)
def test_findings_have_one_format_on_the_stream_of_the_command(argv, stdin, stream, findings):
    done = tallador(*argv, stdin=stdin)
    assert done.returncode == 1
    assert getattr(done, stream).decode("utf-8", "backslashreplace").splitlines()[-len(findings) :] == findings
    if stream == "stdout":
        assert done.stderr == b""


# normalize

CSV_ROWS = 'name,rut,n\r\n"P\u00e9rez, J","012.345.678-5",1\nx,12345678-4,2\ny\n'
JSON_ROWS = '{"rut": "12.345.678-5", "n": 1}\n{"n": 2, "rut": 720410}\n{"rut": "6-kk"}\n'


@pytest.mark.parametrize(
    "argv, stdin, out, err",
    [
        (
            ["normalize"],
            "\ufeff12.345.678-5\r\n\n  \n6-k\n7-K\n012.345.678-5",
            "\ufeff123456785\r\n\n  \n6K\n7-K\n123456785",
            ["-:5: '7-K': the check character of 7 is '8', not 'K'"],
        ),
        (["normalize", "--to", "dotted"], "123456785\n 72041-0 \nCL 6 k\n", "12.345.678-5\n72.041-0\n6-K\n", []),
        (["normalize", "--to", "hyphen"], "12.345.678-5\n100.000.000-7\n", "12345678-5\n100000000-7\n", []),
        (
            ["normalize", "--to", "dotted", "--column", "rut"],
            CSV_ROWS,
            'name,rut,n\r\n"P\u00e9rez, J",12.345.678-5,1\nx,12345678-4,2\ny\n',
            [
                "-:3: '12345678-4': the check character of 12345678 is '5', not '4'",
                "-:4: 'y': the row has no column 'rut'",
            ],
        ),
        (
            ["normalize", "--column", "2"],
            CSV_ROWS,
            'name,rut,n\r\n"P\u00e9rez, J",123456785,1\nx,12345678-4,2\ny\n',
            ["-:3: '12345678-4': the check character of 12345678 is '5', not '4'", "-:4: 'y': the row has no column 2"],
        ),
        (
            ["normalize", "--column", "rut"],
            JSON_ROWS,
            '{"rut": "123456785", "n": 1}\n{"n": 2, "rut": "720410"}\n{"rut": "6-kk"}\n',
            [f"-:3: '6-kk': {refusal(rut.validate, '6-kk')}"],
        ),
        (
            ["normalize", "12.345.678-5", "1-1", "--to", "dotted"],
            "",
            "12.345.678-5\n1-1\n",
            ["argument:2: '1-1': the check character of 1 is '9', not '1'"],
        ),
    ],
    ids=["lines", "dotted", "hyphen", "csv by name", "csv by number", "jsonl", "arguments"],
)
def test_normalize_rewrites_each_rut_and_keeps_every_other_byte(argv, stdin, out, err):
    done = tallador(*argv, stdin=stdin.encode())
    assert (done.returncode, done.stdout.decode(), done.stderr.decode().splitlines()) == (1 if err else 0, out, err)


def test_normalize_writes_every_row_of_a_file_and_reports_the_invalid_ones(tmp_path, messy):
    missing = tmp_path / "missing.txt"
    done = tallador("normalize", "--to", "dotted", "--file", str(messy), str(missing))
    assert done.stdout == messy.read_bytes().replace(b"12.345.678-5", b"12.345.678-5").replace(
        b"\r\n6-k", b"\r\n6-K"
    ).replace(b"72041-0", b"72.041-0")
    assert done.returncode == 2
    assert done.stderr.decode().splitlines() == [
        f"{messy}:5: '7-K': the check character of 7 is '8', not 'K'",
        f"{messy}:6: {NOT_UTF8}",
        f"{messy}:8: '12345678-4': the check character of 12345678 is '5', not '4'",
        f"tallador normalize: {str(missing)!r}: cannot read: No such file or directory",
    ]


def test_normalize_rewrites_what_validate_accepts_and_nothing_else(tmp_path):
    random = __import__("random").Random(29)
    pieces = ["12.345.678-5", "6-k", "7-K", "01", "K", "-", ".", " ", "\u00a0", "\u2010", "CL", "\u00e9", "1", "9"]
    lines = ["".join(random.choice(pieces) for _ in range(random.randint(1, 5))) for _ in range(3000)]
    lines = [line for line in lines if line.strip()]
    done = tallador("normalize", stdin="\n".join(lines).encode())
    written = done.stdout.decode().split("\n")
    assert len(written) == len(lines)
    for line, out in zip(lines, written, strict=True):
        if rut.is_valid(line):
            assert out == rut.validate(line).lstrip("0") and rut.validate(out) == out, line
        else:
            assert out == line


def test_normalize_takes_generates_own_output(tmp_path):
    path = generated(tmp_path, "csv", "--dotted")
    done = tallador("normalize", "--column", "rut", "--to", "hyphen", "--file", str(path))
    plain = generated(tmp_path, "csv")
    assert (done.returncode, done.stdout, done.stderr) == (0, plain.read_bytes(), b"")


# Exit statuses and --version


@pytest.mark.parametrize(
    "argv",
    [
        ["generate", "0", "--min", "1", "--max", "10"],
        ["generate", "abc", "--min", "1", "--max", "10"],
        ["generate", "3", "--min", "10", "--max", "1"],
        ["generate", "11", "--min", "1", "--max", "10"],
        ["generate", "3", "--min", "1", "--max", "10", "--seed", "-5"],
        ["generate", "1", "--min", "1", "--max", str(2**31)],
        ["generate", "3", "--min", "1", "--max", "10", "--seed", "x"],
        ["normalize", "--to", "upper", "6-k"],
        ["normalize", "--column", "0"],
        ["validate", "--column", ""],
        ["verifier", "--bogus"],
        ["plate", "--format", "xml", "bcd12"],
    ],
)
def test_every_refused_argument_exits_with_2(argv):
    done = tallador(*argv, stdin=b"6-k\n")
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.count(b"\n") >= 1 and b"Traceback" not in done.stderr


@pytest.mark.parametrize("command", ["validate", "normalize"])
def test_a_header_without_the_column_exits_with_2(tmp_path, command):
    done = tallador(command, "--column", "RUT", stdin=b"rut,n\n6-k,1\n")
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr == f"tallador {command}: -: the header does not name the column 'RUT'\n".encode()


def test_version_is_the_package_metadata():
    from importlib.metadata import version

    done = tallador("--version")
    assert (done.returncode, done.stdout.decode(), done.stderr) == (0, f"tallador {version('tallador')}\n", b"")


# Files read in blocks on several threads

BLOCK = 1 << 19  # the bytes a block of the threaded reader asks for


@pytest.fixture
def in_other_processes(request):
    # Each reading runs in a process of its own, whose counts the leak check cannot read.
    skip_under_leak_check(request, "the files are read by other processes")


VALID_LINE = b"12345678-5"


def lines_around(placed, size=8 * BLOCK + BLOCK // 2, end=b"\n", final_end=True):
    """Valid lines ended by `end`, each (offset, line) of `placed` put in place of the line that holds byte
    `offset` (at the end for None); the bytes, and the (number, line) of each placed line in order."""
    chunks, numbered, at = [], [], 0
    pending = sorted((offset, line) for offset, line in placed if offset is not None)
    pending += [(None, line) for offset, line in placed if offset is None]
    while at < size or (pending and pending[0][0] is None):
        if pending and (pending[0][0] is None or pending[0][0] < at + len(VALID_LINE) + len(end)):
            line = pending.pop(0)[1]
            numbered.append((len(chunks) + 1, line))
        else:
            line = VALID_LINE
        chunks.append(line + end)
        at += len(line) + len(end)
    data = b"".join(chunks)
    return (data if final_end else data[: -len(end)]), numbered


def is_finding(line):
    """Whether a placed line is reported: not UTF-8, or not blank and over 1 MiB or not a valid RUT."""
    try:
        text = line.decode()
    except UnicodeDecodeError:
        return True
    return text.strip() != "" and (len(line) > 1 << 20 or not rut.is_valid(text))


BLOCK_CASES = {
    "a finding in each block": [(BLOCK * k + 100, b"7-K") for k in range(9)],
    "a line straddling blocks": [(BLOCK - 3, b"1234567-K-123"), (2 * BLOCK - 1, b"7-K")],
    "CRLF ends": [(BLOCK - 1, b"7-K"), (BLOCK + 5, b"12345678-4")],
    "no final newline": [(BLOCK + 7, b"7-K"), (None, b"12345678-4")],
    "bad UTF-8 at a block boundary": [(BLOCK, b"Jos\xe9"), (2 * BLOCK, b"\xe2\x82"), (3 * BLOCK - 1, b"caf\xc3")],
    "a character cut by a block boundary": [(BLOCK - 1, "ñandú-7".encode() * 3), (2 * BLOCK + 1, b"\xf0\x9f\x98\x80")],
    "a line over 1 MiB between blocks": [(BLOCK - 500, b"1" * (3 << 19)), (2 * BLOCK + 9, b"7-K")],
    "blank lines and blanks over 1 MiB": [
        (BLOCK, b" " * (3 << 19)),
        (BLOCK + (2 << 19), b"\t \xc2\xa0"),
        (3 * BLOCK, b"6-k"),
    ],
}


def block_file(tmp_path, name, lines_placed, **shape):
    data, numbered = lines_around(lines_placed, **shape)
    path = tmp_path / name
    path.write_bytes(data)
    return path, [number for number, line in numbered if is_finding(line)]


@pytest.mark.usefixtures("in_other_processes")
@pytest.mark.parametrize(
    "command",
    [["validate"], ["normalize"], ["normalize", "--to", "dotted"]],
    ids=["validate", "normalize", "normalize dotted"],
)
@pytest.mark.parametrize("case", BLOCK_CASES)
def test_a_file_read_on_threads_gives_what_one_thread_gives(tmp_path, command, case):
    shape = {"end": b"\r\n"} if case == "CRLF ends" else {"final_end": False} if case == "no final newline" else {}
    path, numbers = block_file(tmp_path, "blocks.txt", BLOCK_CASES[case], **shape)
    one = tallador(*command, "--threads", "1", "--file", str(path))
    findings = (one.stdout if command == ["validate"] else one.stderr).decode().splitlines()
    assert [int(line.split(":")[1]) for line in findings] == numbers
    assert one.returncode == (1 if numbers else 0)
    for threads in ["2", "4", "7"]:
        many = tallador(*command, "--threads", threads, "--file", str(path))
        assert (many.returncode, many.stdout, many.stderr) == (one.returncode, one.stdout, one.stderr), threads
    piped = tallador(*command, "--threads", "4", stdin=path.read_bytes())
    assert piped.returncode == one.returncode
    name = str(path).encode()
    assert (piped.stdout, piped.stderr) == tuple(out.replace(name + b":", b"-:") for out in (one.stdout, one.stderr))


@pytest.mark.usefixtures("in_other_processes")
@pytest.mark.parametrize("form", ["csv", "jsonl"])
def test_a_column_of_a_file_read_on_threads_gives_what_one_thread_gives(tmp_path, form):
    path = tmp_path / f"rows.{form}"
    rows = [b"\xef\xbb\xbfrut,name\n"] if form == "csv" else [b"\xef\xbb\xbf"]
    for i in range(400_000):
        rut_text = b"7-K" if i % 50_000 == 7 else b"12.345.678-5"
        rows.append(b"%s,n%d\n" % (rut_text, i) if form == "csv" else b'{"rut": "%s", "n": %d}\n' % (rut_text, i))
    path.write_bytes(b"".join(rows))
    for command in [["validate"], ["normalize", "--to", "hyphen"]]:
        one = tallador(*command, "--column", "rut", "--threads", "1", "--file", str(path))
        assert one.returncode == 1 and len((one.stdout if command == ["validate"] else one.stderr).splitlines()) == 8
        many = tallador(*command, "--column", "rut", "--threads", "4", "--file", str(path))
        assert (many.returncode, many.stdout, many.stderr) == (one.returncode, one.stdout, one.stderr)


@pytest.mark.parametrize("value", ["0", "-1", "1025", "x", "", "9" * 40])
@pytest.mark.parametrize("command", ["validate", "normalize"])
def test_a_thread_count_out_of_range_is_a_usage_error(command, value):
    done = tallador(command, "--threads", value, stdin=b"6-k\n")
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode().splitlines()[-1].startswith(f"tallador {command}: error: argument --threads")


@pytest.mark.usefixtures("in_other_processes")
def test_the_thread_count_comes_from_the_environment_when_not_given(tmp_path):
    path, _ = block_file(tmp_path, "blocks.txt", BLOCK_CASES["a finding in each block"])
    expected = tallador("validate", "--threads", "1", "--file", str(path))
    for variable in ["TALLADOR_NUM_THREADS", "OMP_NUM_THREADS"]:
        for value in ["1", "3", " 2 ", ""]:
            done = subprocess.run(
                [*COMMAND, "validate", "--file", str(path)], capture_output=True, env={**os.environ, variable: value}
            )
            assert (done.returncode, done.stdout, done.stderr) == (
                expected.returncode,
                expected.stdout,
                expected.stderr,
            )


NOT_A_COUNT = "is not a thread count (a decimal integer from 1)"


@pytest.mark.parametrize("command", ["validate", "normalize"])
@pytest.mark.parametrize(
    ("environment", "status", "err"),
    [
        ({"TALLADOR_NUM_THREADS": "abc"}, 2, f"TALLADOR_NUM_THREADS='abc' {NOT_A_COUNT}"),
        ({"TALLADOR_NUM_THREADS": "0", "OMP_NUM_THREADS": "2"}, 2, f"TALLADOR_NUM_THREADS='0' {NOT_A_COUNT}"),
        ({"TALLADOR_NUM_THREADS": "-1"}, 2, f"TALLADOR_NUM_THREADS='-1' {NOT_A_COUNT}"),
        ({"TALLADOR_NUM_THREADS": "2x"}, 2, f"TALLADOR_NUM_THREADS='2x' {NOT_A_COUNT}"),
        ({"OMP_NUM_THREADS": "abc"}, 0, f"warning: OMP_NUM_THREADS='abc' {NOT_A_COUNT}: it is ignored"),
        ({"OMP_NUM_THREADS": "2,3"}, 0, None),  # OpenMP's nested form: its first count
    ],
    ids=["abc", "0", "-1", "2x", "OpenMP abc", "OpenMP nested"],
)
def test_a_thread_count_of_the_environment_that_is_no_count_is_said(command, environment, status, err):
    env = {k: v for k, v in os.environ.items() if k not in ("TALLADOR_NUM_THREADS", "OMP_NUM_THREADS")}
    done = subprocess.run([*COMMAND, command, "6-k"], capture_output=True, env=env | environment)
    assert (done.returncode, done.stdout) == (status, b"" if status else b"" if command == "validate" else b"6K\n")
    assert done.stderr.decode() == ("" if err is None else f"tallador {command}: {err}\n")
    given = subprocess.run([*COMMAND, command, "--threads", "2", "6-k"], capture_output=True, env=env | environment)
    assert (given.returncode, given.stderr) == (0, b"")  # --threads: the environment is not read


def test_the_readers_take_the_first_count_of_openmps_nested_form():
    from tallador.core.impl.rs_text import cli

    env = {k: v for k, v in os.environ.items() if k not in ("TALLADOR_NUM_THREADS", "OMP_NUM_THREADS")}
    probe = "from tallador.core.impl.rs_text import cli; print(cli.environment_threads())"
    for environment, shown in [
        ({"OMP_NUM_THREADS": "3,2"}, "(3, ())"),
        ({}, "(4, ())"),
        (
            {"TALLADOR_NUM_THREADS": "x", "OMP_NUM_THREADS": "2"},
            f"(2, (('TALLADOR_NUM_THREADS', \"TALLADOR_NUM_THREADS='x' {NOT_A_COUNT}\"),))",
        ),
    ]:
        done = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, env=env | environment)
        assert done.stdout == f"{shown}\n"
    assert cli.environment_threads.__doc__


# Progress on a terminal


def slow_lines(pipe, rounds=3, pause=0.6):
    """Writes valid lines and a bad one to `pipe` in rounds, pausing between them, then closes it."""
    for _ in range(rounds):
        pipe.write(VALID_LINE + b"\n" * 2 + b"7-K\n")
        pipe.flush()
        time.sleep(pause)
    pipe.close()


def run_with_stderr(argv, stderr_terminal):
    """Runs the command on slowly written standard input; (status, stdout, what reached standard error)."""
    if stderr_terminal:
        master, slave = pty.openpty()
        err_target = slave
    else:
        err_target = subprocess.PIPE
    with subprocess.Popen([*COMMAND, *argv], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err_target) as child:
        writer = threading.Thread(target=slow_lines, args=(child.stdin,))
        writer.start()
        out = child.stdout.read()
        writer.join()
        child.wait()
        if not stderr_terminal:
            return child.returncode, out, child.stderr.read()
    os.close(slave)
    err = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other end is closed
            break
        if not chunk:
            break
        err += chunk
    os.close(master)
    return child.returncode, out, err


CLEAR = b"\r\x1b[K"


@pytest.mark.parametrize("command", [["validate"], ["normalize"], ["verifier"], ["plate"]])
def test_a_long_reading_shows_its_progress_on_a_terminal_and_clears_it(command):
    status, out, err = run_with_stderr(command, stderr_terminal=True)
    assert status == 1
    assert re.search(rb"\r\x1b\[K[\d,]+ lines, [\d,]+ MB, [\d,]+ lines/s", err), err
    assert err.endswith(CLEAR) or re.search(rb"\r\x1b\[K-:12: '7-K': [^\r\n]*\r\n$", err), err
    findings = out if command == ["validate"] else err
    assert findings.count(b"'7-K'") == 3
    for line in findings.replace(b"\r\n", b"\n").split(b"\n"):
        if b"'7-K'" in line:  # a finding stands on a line of its own, the progress cleared before it
            assert line.rsplit(CLEAR, 1)[-1].startswith(b"-:")


@pytest.mark.parametrize("command", [["validate"], ["normalize"], ["verifier"], ["plate"]])
@pytest.mark.parametrize(
    "terminal, quiet", [(False, []), (True, ["--quiet"]), (True, ["-q"])], ids=["not a terminal", "--quiet", "-q"]
)
def test_no_progress_where_standard_error_is_no_terminal_or_with_quiet(command, terminal, quiet):
    status, out, err = run_with_stderr([*command, *quiet], stderr_terminal=terminal)
    assert status == 1
    assert b"\r" not in err.replace(b"\r\n", b"\n") and b"lines/s" not in err
    if command == ["validate"]:
        assert err == b"" and out.count(b"'7-K'") == 3
    else:
        assert out == {"normalize": b"123456785\n\n7-K\n" * 3}.get(command[0], b"") and err.count(b"'7-K'") == 3


def generate_with_stderr(argv, stderr_terminal):
    """Runs generate for a reader that pauses before it reads on; (status, rows, what reached standard error)."""
    master, slave = pty.openpty() if stderr_terminal else (None, None)
    with subprocess.Popen(
        [*COMMAND, "generate", "200000", "--min", "1", "--max", "9999999", *argv],
        stdout=subprocess.PIPE,
        stderr=slave if stderr_terminal else subprocess.PIPE,
    ) as child:
        time.sleep(1.5)  # the reader stalls, so that the generation lasts long enough to show its progress
        rows = child.stdout.read().count(b"\n")
        child.wait()
        if not stderr_terminal:
            return child.returncode, rows, child.stderr.read()
    os.close(slave)
    err = b""
    with contextlib.suppress(OSError):  # the terminal's other end is closed
        while chunk := os.read(master, 65536):
            err += chunk
    os.close(master)
    return child.returncode, rows, err


def test_a_long_generation_shows_its_progress_on_a_terminal_and_clears_it():
    status, rows, err = generate_with_stderr([], stderr_terminal=True)
    assert (status, rows) == (0, 200000)
    assert re.search(rb"\r\x1b\[K[\d,]+ of 200,000 rows, [\d,]+ rows/s, \d+%", err), err
    assert err.endswith(CLEAR)


@pytest.mark.parametrize("terminal, quiet", [(False, []), (True, ["-q"])], ids=["not a terminal", "-q"])
def test_no_progress_of_a_generation_where_standard_error_is_no_terminal_or_with_quiet(terminal, quiet):
    assert generate_with_stderr(quiet, stderr_terminal=terminal) == (0, 200000, b"")


@pytest.mark.usefixtures("in_other_processes")
def test_a_file_with_a_line_of_half_a_gib_is_read_on_threads_in_bounded_memory(tmp_path):
    path = tmp_path / "long.txt"
    with path.open("wb") as out:
        out.write(b"6-k\n" * 300_000)  # blocks read on the threads before the long line
        for _ in range(HALF_GIB_LINE >> 20):
            out.write(b"1" * (1 << 20))
        out.write(b"\n" + b"6-k\n" * 300_000 + b"7-K\n")
    cap = address_space() + (400 << 20)

    def capped():
        resource.setrlimit(resource.RLIMIT_AS, (cap, resource.getrlimit(resource.RLIMIT_AS)[1]))

    done = subprocess.run(
        [*COMMAND, "validate", "--threads", "4", "--file", str(path)],
        capture_output=True,
        preexec_fn=capped,
        timeout=300,
    )
    assert (done.returncode, done.stderr) == (1, b"")
    assert done.stdout.decode() == (
        f"{path}:300001: '{'1' * 40}...': {TOO_LONG}\n{path}:600002: '7-K': the check character of 7 is '8', not 'K'\n"
    )


@pytest.mark.parametrize("threads", [1, 3])
@pytest.mark.parametrize("reader", ["check_ruts", "normalize_lines", "normalize_lines to an Output"])
def test_the_native_readers_tell_their_progress_block_by_block(tmp_path, reader, threads):
    from tallador.core.impl.rs_text import cli

    path, numbers = block_file(tmp_path, "blocks.txt", BLOCK_CASES["a finding in each block"])
    found, told, written = [], [], []

    class Sink:
        write = staticmethod(written.append)

    def report(line, text, reason):
        found.append(line)

    def progress(done, lines):
        told.append((done, lines))

    with path.open("rb") as file, (tmp_path / "out.txt").open("wb") as out:
        if reader == "check_ruts":
            lines = cli.check_ruts(file.fileno(), None, report, threads, progress)
        else:
            target = cli.Output(out.fileno()) if reader.endswith("Output") else Sink()
            lines = cli.normalize_lines(
                file.fileno(), None, "hyphen", report, target, threads=threads, progress=progress
            )
            written.append((tmp_path / "out.txt").read_bytes())
    size = path.stat().st_size
    assert found == numbers and lines == path.read_bytes().count(b"\n")
    assert len(told) > 2 and told == sorted(told) and told[-1] == (size, lines)
    assert reader == "check_ruts" or b"".join(written) == path.read_bytes()  # each line in the hyphen form already


def test_the_native_output_holds_text_until_a_flush_and_writes_it_as_utf_8(tmp_path):
    from tallador.core.impl.rs_text import cli

    path = tmp_path / "out.txt"
    with path.open("wb") as file:
        output = cli.Output(file.fileno())
        for data in ["6-K\n", "Jos\xe9 \udcff\n", b"\xff\n", "part"]:  # a lone surrogate as the byte it stands for
            output.write(data)
        assert path.read_bytes() == b""
        output.flush()
        output.write("dropped\n")
        output.drop()
        output.flush()
    assert path.read_bytes() == b"6-K\nJos\xc3\xa9 \xff\n\xff\npart"


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        (lambda cli, fd: cli.Output(-1), ValueError, "argument 'fd': a file descriptor must be non-negative, not -1"),
        (lambda cli, fd: cli.Output("1"), TypeError, "argument 'fd'"),
        (
            lambda cli, fd: cli.Output(fd).write(3),
            TypeError,
            "argument 'data': 'int' object is not an instance of 'bytes or str'",
        ),
    ],
)
def test_the_native_output_refuses_what_it_cannot_write(call, error, message):
    from tallador.core.impl.rs_text import cli

    read_end, write_end = os.pipe()
    os.close(read_end)  # a reader that went away: EPIPE
    output = cli.Output(write_end)
    output.write("lost\n")
    with pytest.raises(BrokenPipeError):
        output.flush()
    output.flush()  # what was held went with the failed write
    with pytest.raises(error, match=re.escape(message)):
        call(cli, write_end)
    os.close(write_end)
