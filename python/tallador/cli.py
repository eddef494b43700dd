"""The tallador command line, run as `tallador` or `python -m tallador`.

    tallador verifier [NUMBER...|-]        the check character of each number
    tallador validate [RUT...|-] [--file FILE...] [--column C]
                                           report the RUTs that are not valid
    tallador generate N --min MIN --max MAX [--seed SEED] [--format F] [--dotted]
                                           N unique random RUTs in a range
    tallador plate [PPU...|-] [--format F] every form of each vehicle plate

Where a command takes texts, "-" or no text at all means the lines of standard
input; blank lines are skipped.  Results go to standard output; an input that
cannot be handled is named on standard error, one line each, with the reason,
and the command goes on with the next one.  The lines of files and of standard
input are read and checked by tallador.core.impl.rs_text, block by block, so
`validate` reads millions of lines a second; Python sees only the lines that
are not valid RUTs.
"""

import argparse
import csv
import json
import os
import signal
import sys
import tempfile
from collections.abc import Callable, Iterable, Iterator, Sequence
from typing import Any, BinaryIO

from tallador import rut
from tallador.core.impl.rs_tallador import rs_verify
from tallador.core.impl.rs_text import cli as _native
from tallador.rut import RutFormatError, parse_number, write_ruts

__all__ = ["main"]

OK, INVALID, USAGE, INTERRUPTED = 0, 1, 2, 130

EXIT_STATUS = """\
exit status:
  0  done: every input was valid
  1  some input was invalid or refused (each one is reported), or the output
     could not be written (one line on standard error; a reader that went away
     early, as `| head` does, is not reported)
  2  usage error, or a file that cannot be read (the other files are still read)
  130  interrupted (Ctrl-C); the output holds whole lines only
"""

_INT32_MAX = 2**31 - 1
_INT64_MAX = 2**63 - 1

GENERATE_LIMITS = f"""\
Limits, as the generator takes them:
  1 <= N <= MAX - MIN + 1       N at most {_INT32_MAX}
  0 <= MIN < MAX <= {_INT32_MAX}  MIN equal to MAX is refused
  0 <= SEED <= {_INT64_MAX}
"""

_Row = dict[str, Any]


class _OutputError(Exception):
    """Standard output could not be written; carries the OSError."""


def main(argv: Sequence[str] | None = None) -> int:
    """Runs the command line with the arguments (default: sys.argv[1:]); returns the exit status."""
    command = "tallador"
    try:
        args = _parser().parse_args(argv)
        command = f"tallador {args.command}"
        status: int = args.run(args)
        _flush()
    except KeyboardInterrupt:
        if argv is None:  # run as the command: a second Ctrl-C ends it at once, while the output drains
            signal.signal(signal.SIGINT, signal.SIG_DFL)
        _finish_output()
        print(f"{command}: interrupted", file=sys.stderr)
        return INTERRUPTED
    except _OutputError as failure:
        _drop_output()
        error = failure.args[0]
        if not isinstance(error, BrokenPipeError):  # the reader went away (as `| head` does): quiet
            print(f"{command}: cannot write the output: {error.strerror or error}", file=sys.stderr)
        return INVALID
    return status


def _parser() -> argparse.ArgumentParser:
    common: dict[str, Any] = {"epilog": EXIT_STATUS, "formatter_class": argparse.RawDescriptionHelpFormatter}
    parser = argparse.ArgumentParser(
        prog="tallador", description="Chilean RUTs and vehicle plates (PPU).", **common
    )
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    verifier = commands.add_parser(
        "verifier", help="print the check character of each number", description="""\
Prints the check character (0 to 9 or K) of each number, one a line.
A number may be written with dots, as in 12.345.678. Reads the lines of
standard input when given no number.""", **common)
    verifier.add_argument("numbers", nargs="*", metavar="NUMBER", help='a number, or "-" for standard input')
    verifier.set_defaults(run=_verifier)

    validate = commands.add_parser(
        "validate", help="report the RUTs that are not valid", description="""\
Checks each RUT, written as 12.345.678-5, 12345678-5, 123456785 or in any
other way tallador.rut.is_valid accepts (a lower-case k, blanks, a leading
CL), and prints each invalid one with the reason, as FILE:LINE: 'TEXT': REASON for a line of a file ("-" is
standard input). Reads standard input when given no RUT and no file.

Lines are read as UTF-8; a byte-order mark at the start is skipped, a line
may end in CRLF, and blank lines are skipped. A line that is not UTF-8 is
reported with its position and the reading goes on; a file that cannot be
read is reported on standard error, the other files are still read, and the
exit status is 2.""", **common)
    validate.add_argument("ruts", nargs="*", metavar="RUT", help='a RUT, or "-" for standard input')
    validate.add_argument("--file", dest="files", action="extend", nargs="+", default=[], metavar="FILE",
                          help="also check each line of FILE")
    validate.add_argument("--column", type=_column, metavar="C",
                          help="read CSV rows, whose first line is the header, or JSON objects, one a line "
                               "(a line starting with {), and check column C of each: a number from 1 or "
                               "a name of the header (a key of the objects), as generate --format csv or "
                               "jsonl writes them (--column rut)")
    validate.set_defaults(run=_validate)

    generate = commands.add_parser(
        "generate", help="draw unique random RUTs", description=f"""\
Draws N distinct RUTs whose numbers lie from MIN to MAX, both included, in
a random order. The same arguments with the same SEED give the same list.

{GENERATE_LIMITS}""", **common)
    generate.add_argument("n", type=int, metavar="N", help="how many RUTs, at most MAX - MIN + 1")
    generate.add_argument("--min", type=int, required=True, help=f"the smallest number, 0 to {_INT32_MAX - 1}")
    generate.add_argument("--max", type=int, required=True, help=f"the largest number, MIN + 1 to {_INT32_MAX}")
    generate.add_argument("--seed", type=int, help=f"0 to {_INT64_MAX}: the same seed, the same list")
    _add_format(generate, "one RUT a line; csv (with a header line) and jsonl carry rut, correlative, verifier")
    generate.add_argument("--dotted", action="store_true", help="write 12.345.678-5 rather than 12345678-5")
    generate.set_defaults(run=_generate)

    plate = commands.add_parser(
        "plate", help="print every form of each vehicle plate", description="""\
Prints the normalized form, the numeric form, the verifier, the complete
form and the layout (LLLNN, LLLNNN, LLLLNN or LLNNNN) of each plate. Reads
standard input when given no plate.""", **common)
    plate.add_argument("plates", nargs="*", metavar="PPU", help='a plate, or "-" for standard input')
    _add_format(plate, "normalized, numeric, verifier, complete and format (the layout), tab-separated; "
                       "csv and jsonl also carry the plate as given (ppu)")
    plate.set_defaults(run=_plate)
    return parser


def _add_format(command: argparse.ArgumentParser, plain: str) -> None:
    command.add_argument("--format", choices=["plain", "csv", "jsonl"], default="plain",
                         help=f"plain (default): {plain}")


def _column(text: str) -> int | str:
    """A column number from 1, or a header name."""
    if text.isdecimal():
        number = int(text)
        if number < 1:
            raise argparse.ArgumentTypeError("columns are numbered from 1")
        return number
    if not text:
        raise argparse.ArgumentTypeError("a column name cannot be empty")
    return text


# verifier

def _verifier(args: argparse.Namespace) -> int:
    tally = _Tally()
    for where, text in _inputs("verifier", args.numbers, tally):
        try:
            number = parse_number(text)
        except RutFormatError as error:
            tally.note(_complain("verifier", f"{where}{text!r}", error))
            continue
        _out(f"{rs_verify.calculate_verifier(number)}\n")
    return tally.status


# validate

def _validate(args: argparse.Namespace) -> int:
    status = OK
    for text in args.ruts if args.ruts or args.files else ["-"]:
        if text == "-":
            status = max(status, _check_stdin(args.column))
        elif not rut.is_valid(text):
            _out(f"{text!r}: {_rut_problem(text)}\n")
            status = max(status, INVALID)
    for path in args.files:
        status = max(status, _check_file(path, args.column))
    return status


def _check_file(path: str, column: int | str | None) -> int:
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError as error:
        return _cannot_read(path, error)
    try:
        return _check_fd(path, fd, column)
    finally:
        os.close(fd)


def _check_stdin(column: int | str | None) -> int:
    try:
        fd = sys.stdin.fileno()
    except (AttributeError, OSError, ValueError):  # a stand-in without a descriptor, as in an embedding
        with tempfile.TemporaryFile() as copy:
            copy.write(sys.stdin.read().encode("utf-8", "surrogateescape"))
            copy.seek(0)
            return _check_fd("-", copy.fileno(), column)
    return _check_fd("-", fd, column)


def _check_fd(name: str, fd: int, column: int | str | None) -> int:
    """Checks every line of `fd` natively; prints the lines that are not valid RUTs."""
    found = False

    def report(line: int, text: str | bytes, reason: str | None) -> None:
        nonlocal found
        found = True
        if isinstance(text, bytes):  # not UTF-8: the reason says where
            _out(f"{name}:{line}: {reason}\n")
        else:
            _out(f"{name}:{line}: {text!r}: {_rut_problem(text) if reason is None else reason}\n")

    try:
        _native.check_ruts(fd, column, report)
    except ValueError as error:  # the header does not name the column
        print(f"tallador validate: {name}: {error}", file=sys.stderr)
        return USAGE
    except OSError as error:
        return _cannot_read(name, error)
    return INVALID if found else OK


def _rut_problem(text: str) -> str:
    """Why the text, which is_valid refused, is not a valid RUT: tallador.rut.validate's reason."""
    try:
        rut.validate(text)
    except rut.InvalidRut as error:
        return str(error)
    return "not a valid RUT"  # is_valid and validate apply one rule; kept should they ever part


def _cannot_read(name: str, error: OSError) -> int:
    print(f"tallador validate: {name!r}: cannot read: {error.strerror or error}", file=sys.stderr)
    return USAGE


# generate

def _generate(args: argparse.Namespace) -> int:
    seed = "" if args.seed is None else f", seed={args.seed}"
    subject = f"n={args.n}, min={args.min}, max={args.max}{seed}"
    limit = _beyond_limits(args)
    if limit:
        print(f"tallador generate: {subject}: {limit}", file=sys.stderr)
        return INVALID
    _flush()
    try:
        write_ruts(_stdout_target(), args.n, args.min, args.max, args.seed, format=args.format, dotted=args.dotted)
    except rs_verify.GenerateException as error:
        return _complain("generate", subject, error)
    except OSError as error:
        raise _OutputError(error) from error
    return OK


def _stdout_target() -> BinaryIO | int:
    """Standard output's descriptor, for write_ruts to write whole blocks of lines to; else its buffer."""
    try:
        return sys.stdout.fileno()
    except (AttributeError, OSError, ValueError):  # a stand-in without a descriptor
        return sys.stdout.buffer


def _beyond_limits(args: argparse.Namespace) -> str | None:
    """Why an argument of generate is too large or too small for it to take, or None.

    The generator itself words the refusals of values it can take (a negative
    MIN, MIN not below MAX, a range too small for N).
    """
    for name, value, low, high in [("n", args.n, 1, _INT32_MAX), ("min", args.min, 0, _INT32_MAX - 1),
                                   ("max", args.max, 1, _INT32_MAX)]:
        if value > high:
            return f"`{name}` must be at most {high}: '{value}' was given."
        if value < -_INT32_MAX - 1:
            return f"`{name}` must be at least {low}: '{value}' was given."
    if args.seed is not None and not -_INT64_MAX - 1 <= args.seed <= _INT64_MAX:
        return f"`seed` must be from 0 to {_INT64_MAX}: '{args.seed}' was given."
    return None


# plate

def _plate(args: argparse.Namespace) -> int:
    tally = _Tally()

    def rows() -> Iterator[_Row]:
        for where, text in _inputs("plate", args.plates, tally):
            try:
                ppu = rs_verify.Ppu(text)
            except (rs_verify.PpuException, UnicodeEncodeError) as error:
                tally.note(_complain("plate", f"{where}{text!r}", error))
                continue
            yield {"ppu": ppu.raw, "normalized": ppu.normalized, "numeric": ppu.numeric,
                   "verifier": ppu.verifier, "complete": ppu.complete, "format": ppu.format}

    _write(rows(), args.format, ["ppu", "normalized", "numeric", "verifier", "complete", "format"],
           lambda row: "\t".join(str(row[key]) for key in ["normalized", "numeric", "verifier", "complete", "format"]))
    return tally.status


# input and output

class _Tally:
    """The exit status of a command so far: the worst of its inputs'."""

    def __init__(self) -> None:
        self.status = OK

    def note(self, status: int) -> None:
        self.status = max(self.status, status)


def _complain(command: str, subject: str, error: Exception | str) -> int:
    print(f"tallador {command}: {subject}: {error}", file=sys.stderr)
    return INVALID


def _inputs(command: str, texts: Sequence[str], tally: _Tally) -> Iterator[tuple[str, str]]:
    """(where, text) for each argument and each non-blank line of standard input.

    `where` is empty for an argument and "-:LINE: " for a line.  A line that is
    not UTF-8 is named on standard error and skipped (status 1); standard input
    that cannot be read is named too (status 2).
    """
    for text in texts or ["-"]:
        if text == "-":
            yield from _lines(command, "-", _stdin_bytes(), tally)
        else:
            yield "", text


def _stdin_bytes() -> BinaryIO | Iterable[bytes]:
    buffer = getattr(sys.stdin, "buffer", None)
    if buffer is not None:
        return buffer  # type: ignore[no-any-return]
    return (line.encode("utf-8", "surrogateescape") for line in sys.stdin)  # a text stand-in


def _lines(command: str, name: str, stream: Iterable[bytes], tally: _Tally) -> Iterator[tuple[str, str]]:
    try:
        for number, raw in enumerate(stream, 1):
            if number == 1 and raw.startswith(b"\xef\xbb\xbf"):
                raw = raw[3:]
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError as error:
                byte = raw[error.start]
                tally.note(_complain(command, f"{name}:{number}", "the line is not UTF-8: "
                                     f"byte 0x{byte:02X} at column {error.start + 1} does not decode"))
                continue
            if line.strip():
                yield f"{name}:{number}: ", line.rstrip("\r\n")
    except OSError as error:
        _complain(command, repr(name), f"cannot read: {error.strerror or error}")
        tally.note(USAGE)


def _out(text: str) -> None:
    """Writes to standard output; a failure becomes _OutputError."""
    try:
        sys.stdout.write(text)
    except OSError as error:
        raise _OutputError(error) from error


def _flush() -> None:
    try:
        sys.stdout.flush()
    except OSError as error:
        raise _OutputError(error) from error


def _finish_output() -> None:
    """Writes the whole lines still buffered, or drops them if that fails."""
    try:
        sys.stdout.flush()
    except OSError:
        _drop_output()


def _drop_output() -> None:
    """Points standard output at the null device, so the exit flush cannot fail again."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def _write(rows: Iterable[_Row], form: str, fields: list[str], plain: Callable[[_Row], str]) -> None:
    if form == "csv":
        writer = csv.writer(_Lines(), lineterminator="\n")
        _out(",".join(fields) + "\n")
        for row in rows:
            writer.writerow([row[key] for key in fields])
    elif form == "jsonl":
        for row in rows:
            _out(json.dumps({key: row[key] for key in fields}, ensure_ascii=False) + "\n")
    else:
        for row in rows:
            _out(plain(row) + "\n")


class _Lines:
    """A file-like target for csv.writer that writes through _out."""

    def write(self, text: str) -> None:
        _out(text)
