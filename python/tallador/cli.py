"""The tallador command line, run as `tallador` or `python -m tallador`.

    tallador verifier [NUMBER...|-]        the check character of each number
    tallador validate [RUT...|-] [--file FILE...] [--column C [--delimiter D]]
                                           report the RUTs that are not valid
    tallador normalize [RUT...|-] [--file FILE...] [--column C [--delimiter D]] [--to FORM]
                                           rewrite each RUT in one form
    tallador generate N --min MIN --max MAX [--seed SEED] [--format F] [--dotted]
                                           N unique random RUTs in a range
    tallador plate [PPU...|-] [--format F] every form of each vehicle plate

Where a command takes texts, "-" or no text at all means the lines of standard
input; blank lines (nothing but what str.strip() removes) are skipped, and a
line longer than 1 MiB is named as too long by its first characters.  Results
go to standard output.  An input that cannot be handled is a finding, one line
`FILE:LINE: 'TEXT': REASON` ("-" for standard input, `argument:N` for the N-th
text given on the command line), and the command goes on with the next one:
`validate` prints its findings on standard output, as they are its output; the
commands whose output is data print them on standard error.  The lines of files
and of standard input are read by tallador.core.impl.rs_text, block by block,
in bounded memory however long a line is; `validate` checks them there too and
`normalize` rewrites them there, so they take millions of lines a second and
Python sees only the lines that are not valid RUTs.  A file is read in blocks
on several threads (--threads), its findings and output in the order of its
lines; a reading or a generation that lasts over a second shows its progress
on standard error when that is a terminal (not with --quiet).

Every byte of standard output goes through rs_text.cli.Output, the native
writer of its descriptor: whole lines in large writes, chunks of whole lines
to a pipe, a wait where the descriptor is non-blocking (its flags untouched),
and a stop at Ctrl-C also while the output is full, the output then holding
whole lines only.  A stand-in without a descriptor is written as a stream.

Run as the command, a closed standard input, output or error is held open on
the null device, so that no file opened later takes its place: reading the
input or writing the output then fails as on a closed descriptor, and the
messages of a closed standard error are dropped (the exit status tells).
"""

from __future__ import annotations  # annotations unevaluated, so typing need not be imported

import argparse
import contextlib
import errno
import os
import signal
import stat
import sys
import time
from collections.abc import Callable, Iterator, Sequence

import tallador
from tallador import plate as _plate_api, rut
from tallador._shown import shown
from tallador.core.impl.rs_tallador import rs_verify
from tallador.core.impl.rs_text import _InternalFault, cli as _native
from tallador.rut import iter_ruts

# Imported when a command first uses them: tempfile (shutil, random and the
# compressors) would add 10 ms to every start, json and csv 3 ms more;
# typing, needed only by type checkers, 1 ms.
TYPE_CHECKING = False
if TYPE_CHECKING:
    import csv
    import json
    import tempfile
    from typing import Any, BinaryIO, TextIO

    from _typeshed import SupportsWrite
else:
    from tallador._lazy import LazyModule

    csv, json, tempfile = (LazyModule(name, globals()) for name in ("csv", "json", "tempfile"))

__all__ = ["main"]

OK, INVALID, USAGE, INTERRUPTED = 0, 1, 2, 130

EXIT_STATUS = """\
exit status:
  0  done: every input was valid
  1  some input was invalid or refused (each one is reported), or the output
     could not be written (one line on standard error; a reader that went away
     early, as `| head` does, is not reported)
  2  usage error (any refused argument: a count, a range, a seed, a column, a
     limit, a TALLADOR_NUM_THREADS that is no thread count), or a file that
     cannot be read (the other files are still read)
  130  interrupted (Ctrl-C); the output holds whole lines only, up to the
       last one written
"""

_INT32_MAX = 2**31 - 1
_RUT_NUMBER_MAX = 999_999_999  # the greatest number of a RUT, the streams' limit
_INT64_MAX = 2**63 - 1

GENERATE_LIMITS = f"""\
Limits (every RUT drawn is one that validate accepts):
  1 <= N <= MAX - MIN + 1
  1 <= MIN < MAX <= {_RUT_NUMBER_MAX}  MIN equal to MAX is refused
  0 <= SEED <= {_INT64_MAX}
"""

_Row = dict[str, "Any"]

# The FILE of a finding about a text given on the command line; LINE is its position among them, from 1.
ARGUMENT = "argument"


class _OutputError(Exception):
    """Standard output could not be written; carries the OSError."""


def main(argv: Sequence[str] | None = None) -> int:
    """Runs the command line with the arguments (default: sys.argv[1:]); returns the exit status."""
    global _output
    command = "tallador"
    if argv is None:
        _hold_standard_descriptors()
    try:
        _output = _standard_output()
        args = _parse(argv)
        command = f"tallador {args.command}"
        status: int = args.run(args)
        _flush()
    except KeyboardInterrupt:
        if argv is None:  # run as the command: a second Ctrl-C ends it at once
            signal.signal(signal.SIGINT, signal.SIG_DFL)
        _output.drop()  # the output ends at the last whole line written: no wait on a reader that stalls
        _say(f"{command}: interrupted")
        return INTERRUPTED
    except _OutputError as failure:
        _drop(sys.stdout)
        error = failure.args[0]
        if not isinstance(error, BrokenPipeError):  # the reader went away (as `| head` does): quiet
            _say(f"{command}: cannot write the output: {error.strerror or error}")
        return INVALID
    except _InternalFault as error:  # a broken invariant, which `except Exception` lets by
        _say(f"{command}: internal fault: {error}")
        return INVALID
    except MemoryError:  # the lines written so far are whole, and stay
        _finish_output()
        _say(f"{command}: out of memory")
        return INVALID
    finally:
        _output = _NO_OUTPUT
    return status


def _hold_standard_descriptors() -> None:
    """Opens the null device on each of the descriptors 0, 1 and 2 that is closed.

    Standard input is held write-only and standard output read-only, so that
    using them fails with EBADF, as a closed descriptor does; standard error
    is held writable, so that its messages are dropped.
    """
    for fd, held, name, mode in [
        (0, os.O_WRONLY, "stdin", "r"),
        (1, os.O_RDONLY, "stdout", "w"),
        (2, os.O_WRONLY, "stderr", "w"),
    ]:
        if _is_open(fd):
            continue
        null = os.open(os.devnull, held)  # the lowest free descriptor, so fd itself
        if null != fd:
            os.dup2(null, fd)
            os.close(null)
        if getattr(sys, name) is None:  # the interpreter found the descriptor closed
            setattr(sys, name, open(fd, mode, encoding="utf-8", errors="backslashreplace", closefd=False))


def _is_open(fd: int) -> bool:
    try:
        os.fstat(fd)
    except OSError:
        return False
    return True


def _parse(argv: Sequence[str] | None) -> argparse.Namespace:
    """The parsed arguments; the text of --help is written out before the exit it asks for."""
    try:
        return _parser().parse_args(argv)
    except SystemExit:
        _flush()
        raise


class _Parser(argparse.ArgumentParser):
    """A parser whose help and usage, when asked for, go to standard output as the command's output does."""

    def print_help(self, file: SupportsWrite[str] | None = None) -> None:
        if file is None:
            _out(self.format_help())
        else:
            super().print_help(file)

    def print_usage(self, file: SupportsWrite[str] | None = None) -> None:
        if file is None:
            _out(self.format_usage())
        else:
            super().print_usage(file)


def _parser() -> argparse.ArgumentParser:
    common: dict[str, Any] = {"epilog": EXIT_STATUS, "formatter_class": argparse.RawDescriptionHelpFormatter}
    parser = _Parser(prog="tallador", description="Chilean RUTs and vehicle plates (PPU).", **common)
    parser.add_argument("--version", action=_Version)
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    verifier = commands.add_parser(
        "verifier",
        help="print the check character of each number",
        description="""\
Prints the check character (0 to 9 or K) of each number, one a line: that
of tallador.rut.calc_check_digit(tallador.rut.compact(NUMBER)), so a number
may be written with dots, blanks or leading zeros, as in 12.345.678 or
012345678. A whole RUT, one that ends in a check character after a hyphen
(12.345.678-5), is refused as a number, and so is an empty or blank
argument. Reads the lines of standard input when given no number.""",
        **common,
    )
    verifier.add_argument(
        "numbers", nargs="*", type=_number, metavar="NUMBER", help='a number, or "-" for standard input'
    )
    _add_quiet(verifier, "a reading of standard input")
    verifier.set_defaults(run=_verifier)

    validate = commands.add_parser(
        "validate",
        help="report the RUTs that are not valid",
        description="""\
Checks each RUT, written as 12.345.678-5, 12345678-5, 123456785 or in any
other way tallador.rut.is_valid accepts (a lower-case k, blanks, a leading
CL), and prints each invalid one with the reason, as FILE:LINE: 'TEXT': REASON
("-" is standard input, argument:N the N-th RUT given as an argument). Reads
standard input when given no RUT and no file.

Lines are read as UTF-8; a byte-order mark at the start is skipped, a line
may end in CRLF, and blank lines are skipped. A line that is not UTF-8 is
reported with its position and the reading goes on; a file that cannot be
read is reported on standard error, the other files are still read, and the
exit status is 2.""",
        **common,
    )
    validate.add_argument("ruts", nargs="*", metavar="RUT", help='a RUT, or "-" for standard input')
    validate.add_argument(
        "--file",
        dest="files",
        action="extend",
        nargs="+",
        default=[],
        metavar="FILE",
        help="also check each line of FILE",
    )
    _add_column(validate, "check")
    _add_reading(validate)
    validate.set_defaults(run=_validate)

    normalize = commands.add_parser(
        "normalize",
        help="rewrite each RUT in one form",
        description="""\
Writes each line with its RUT rewritten in one form, every spelling of a RUT
alike: canonical (the default: 123456785, the compact form without leading
zeros), dotted (12.345.678-5) or hyphen (12345678-5). With --column only that
field of each row is rewritten, and the rest of the row is kept byte for
byte (a JSON member becomes a string); blank lines, line ends and a
byte-order mark are kept too. A value that is not a valid RUT, and a line
that cannot be read, is named on standard error and its row written as it
came: no row is dropped, and the exit status is 1. Reads standard input
when given no RUT and no file.""",
        **common,
    )
    normalize.add_argument("ruts", nargs="*", metavar="RUT", help='a RUT, or "-" for standard input')
    normalize.add_argument(
        "--file",
        dest="files",
        action="extend",
        nargs="+",
        default=[],
        metavar="FILE",
        help="also rewrite each line of FILE",
    )
    _add_column(normalize, "rewrite")
    normalize.add_argument(
        "--to",
        choices=["canonical", "dotted", "hyphen"],
        default="canonical",
        help="the form: canonical (default), dotted or hyphen",
    )
    _add_reading(normalize)
    normalize.set_defaults(run=_normalize)

    generate = commands.add_parser(
        "generate",
        help="draw unique random RUTs",
        description=f"""\
Draws N distinct RUTs whose numbers lie from MIN to MAX, both included, in
a random order. The same arguments with the same SEED give the same list.

{GENERATE_LIMITS}""",
        **common,
    )
    generate.add_argument("n", type=int, metavar="N", help="how many RUTs, at most MAX - MIN + 1")
    generate.add_argument("--min", type=int, required=True, help=f"the smallest number, 1 to {_RUT_NUMBER_MAX - 1}")
    generate.add_argument("--max", type=int, required=True, help=f"the largest number, MIN + 1 to {_RUT_NUMBER_MAX}")
    generate.add_argument("--seed", type=int, help=f"0 to {_INT64_MAX}: the same seed, the same list")
    _add_format(generate, "one RUT a line; csv (with a header line) and jsonl carry rut, correlative, verifier")
    generate.add_argument("--dotted", action="store_true", help="write 12.345.678-5 rather than 12345678-5")
    _add_quiet(generate, "a generation")
    generate.set_defaults(run=_generate)

    plate = commands.add_parser(
        "plate",
        help="print every form of each vehicle plate",
        description="""\
Prints the normalized form, the numeric form, the verifier, the complete
form and the layout (LLLNN, LLLNNN, LLLLNN or LLNNNN) of each plate, read as
tallador.plate.validate reads it ("BB-1234", "bb 1234" and "BB·1234" alike).
Reads standard input when given no plate.""",
        **common,
    )
    plate.add_argument("plates", nargs="*", metavar="PPU", help='a plate, or "-" for standard input')
    _add_format(
        plate,
        "normalized, numeric, verifier, complete and format (the layout), tab-separated; "
        "csv and jsonl also carry the plate as given (ppu)",
    )
    _add_quiet(plate, "a reading of standard input")
    plate.set_defaults(run=_plate)
    return parser


class _Version(argparse.Action):
    """--version: prints "tallador VERSION" from the package metadata, read only when asked for."""

    def __init__(self, option_strings: Sequence[str], dest: str, **kwargs: Any) -> None:
        super().__init__(option_strings, dest, nargs=0, default=argparse.SUPPRESS, help="print the version and exit")

    def __call__(
        self,
        parser: argparse.ArgumentParser,
        namespace: argparse.Namespace,
        values: Any,
        option_string: str | None = None,
    ) -> None:
        _out(f"tallador {tallador.__version__}\n")
        parser.exit()


def _add_column(command: argparse.ArgumentParser, verb: str) -> None:
    command.add_argument(
        "--column",
        type=_column,
        metavar="C",
        help="read CSV rows, whose first line is the header, or JSON objects, one a line "
        f"(a line starting with {{), and {verb} column C of each: a number from 1 or "
        "a name of the header (a key of the objects), as generate --format csv or "
        "jsonl writes them (--column rut). Each line is one CSV record or one object "
        "as json.loads reads it (the last of a repeated key; a number member only when "
        "written in digits alone, as 123456785); a line that is none, an empty field, "
        '"" or null (a missing value) and a member that holds no text are findings',
    )
    command.add_argument(
        "--delimiter",
        type=_delimiter,
        metavar="D",
        help="the character between the fields of CSV rows: one ASCII character other than a "
        "letter, a digit or a double quote, or tab (also written \\t); by default the first "
        "of ',', ';' and tab with which the header names column C or, for a number, splits "
        "into fields, else ','",
    )


_THREADS_MAX = 1024


def _add_reading(command: argparse.ArgumentParser) -> None:
    command.add_argument(
        "--threads",
        type=_threads,
        metavar="N",
        help=f"read each file on N threads, 1 to {_THREADS_MAX}, with the same output in the same "
        "order (default: TALLADOR_NUM_THREADS, which must then be such a count, else "
        "OMP_NUM_THREADS or its first count, as in 2,3, else the usable processors up to "
        "4); standard input and pipes are read on one",
    )
    _add_quiet(command, "a reading")


def _add_quiet(command: argparse.ArgumentParser, what: str) -> None:
    command.add_argument(
        "-q",
        "--quiet",
        action="store_true",
        help=f"show no progress: by default {what} that lasts more than a second shows how "
        "far it has come on standard error, when that is a terminal",
    )


def _threads(text: str) -> int:
    """A thread count from 1 to _THREADS_MAX."""
    number = int(text) if text.isdecimal() and len(text) <= len(str(_THREADS_MAX)) else 0
    if not 1 <= number <= _THREADS_MAX:
        raise argparse.ArgumentTypeError(f"a thread count is 1 to {_THREADS_MAX}, not {text!r}")
    return number


def _add_format(command: argparse.ArgumentParser, plain: str) -> None:
    command.add_argument(
        "--format", choices=["plain", "csv", "jsonl"], default="plain", help=f"plain (default): {plain}"
    )


def _delimiter(text: str) -> str:
    """One ASCII character to separate CSV fields; "tab" (or a backslash and t) for a tab."""
    if text in ("tab", "\\t"):
        return "\t"
    if len(text) == 1 and text.isascii() and not text.isalnum() and text not in '"\r\n':
        return text
    raise argparse.ArgumentTypeError(
        f"a delimiter is one ASCII character other than a letter, a digit, a double quote or a line end, "
        f"or tab, not {text!r}"
    )


def _column(text: str) -> int | str:
    """A column number from 1 up to what the native reader counts, or a header name."""
    if text.isdecimal():
        # int() refuses thousands of digits, so the length is looked at first
        if len(text.lstrip("0")) > len(str(_INT32_MAX)) or int(text) > _INT32_MAX:
            raise argparse.ArgumentTypeError(f"columns are numbered up to {_INT32_MAX}")
        number = int(text)
        if number < 1:
            raise argparse.ArgumentTypeError("columns are numbered from 1")
        return number
    if not text:
        raise argparse.ArgumentTypeError("a column name cannot be empty")
    return text


# verifier


def _number(text: str) -> str:
    """A number for verifier, as given: not empty or blank."""
    if not text.strip():
        raise argparse.ArgumentTypeError(f"a number cannot be empty or blank, not {text!r}")
    return text


WHOLE_RUT = "already ends in a check character after a hyphen: give the number alone"


def _verifier(args: argparse.Namespace) -> int:
    def verifier(text: str) -> str | None:
        if _native.ends_in_check_character(text):
            return WHOLE_RUT
        try:
            digit = rut.calc_check_digit(rut.compact(text))
        except rut.InvalidRut as error:
            return str(error)
        _out(f"{digit}\n")
        return None

    return _inputs("verifier", args.numbers, verifier, args.quiet)


# validate


def _validate(args: argparse.Namespace) -> int:
    def check(text: str) -> str | None:
        return None if rut.is_valid(text) else _rut_problem(text)

    def check_fd(fd: int, report: _Report, progress: _Progress) -> None:
        _native.check_ruts(fd, args.column, report, args.threads, progress.callback, args.delimiter)

    return _texts_and_files("validate", args, check, check_fd, _out_line)


# normalize


def _normalize(args: argparse.Namespace) -> int:
    def rewrite(text: str) -> str | None:
        written = _native.normalize_rut(text, args.to)
        _out(f"{text if written is None else written}\n".encode("utf-8", "surrogateescape"))
        return None if written is not None else _rut_problem(text)

    def rewrite_fd(fd: int, report: _Report, progress: _Progress) -> None:
        _native.normalize_lines(
            fd, args.column, args.to, report, _output, args.threads, progress.callback, args.delimiter
        )

    return _texts_and_files("normalize", args, rewrite, rewrite_fd, _say, rows_out=True)


_Report = Callable[[int, str | bytes, str | None], None]


class _Progress:
    """How far a long command has come, shown on standard error in place (a carriage return and a
    cleared line) a few times a second once it has lasted a second, and cleared when it ends or a
    finding is written; shown only where standard error is a terminal (for a command that writes a row
    for each input, one other than standard output, where the rows would scroll over it), and never
    with --quiet.  describe(done, count, seconds) words what show(done, count) is told."""

    DELAY = 1.0  # seconds before the first showing
    EVERY = 0.25  # seconds between two

    def __init__(self, quiet: bool, describe: Callable[[int, int, float], str], rows_out: bool = False) -> None:
        self.shown = False
        self.wanted = _shows_progress(quiet, rows_out)
        self.describe = describe
        self.start = time.monotonic()
        self.next = self.start + self.DELAY

    @property
    def callback(self) -> Callable[[int, int], None] | None:
        """What the native loop calls after each block: show, or None when nothing is to be shown."""
        return self.show if self.wanted else None

    def show(self, done: int, count: int) -> None:
        """Called by the native loop after each block with how far it has come."""
        if not self.wanted:
            return
        now = time.monotonic()
        if now < self.next:
            return
        self.next = now + self.EVERY
        self._write(f"\r\x1b[K{self.describe(done, count, now - self.start)}")
        self.shown = True

    def clear(self) -> None:
        if self.shown:
            self.shown = False
            self._write("\r\x1b[K")

    def _write(self, text: str) -> None:
        try:
            sys.stderr.write(text)
            sys.stderr.flush()
        except (OSError, ValueError):  # a standard error that went away: no more progress
            self.wanted = False


def _shows_progress(quiet: bool, rows_out: bool) -> bool:
    return not quiet and _is_terminal(sys.stderr) and not (rows_out and _is_terminal(sys.stdout))


def _reading_progress(fd: int, quiet: bool, rows_out: bool = False) -> _Progress:
    """The progress of reading fd: progress(bytes, lines) from a native reader."""
    size = _size_left(fd) if _shows_progress(quiet, rows_out) else None
    return _Progress(quiet, lambda done, lines, elapsed: _progress_words(done, lines, elapsed, size), rows_out)


def _is_terminal(stream: TextIO | None) -> bool:
    try:
        return stream is not None and stream.isatty()
    except (AttributeError, OSError, ValueError):
        return False


def _size_left(fd: int) -> int | None:
    """The bytes from the position of a regular file to its end; None for a pipe or a terminal."""
    try:
        status = os.fstat(fd)
        if not stat.S_ISREG(status.st_mode):
            return None
        return max(status.st_size - os.lseek(fd, 0, os.SEEK_CUR), 0)
    except OSError:
        return None


def _progress_words(done: int, lines: int, elapsed: float, size: int | None) -> str:
    """The progress line "12,500,000 lines, 110 of 245 MB, 9,800,000 lines/s, 45%, 2 s left": the size,
    the share and the time left when the size is known."""
    rate = lines / elapsed if elapsed > 0 else 0.0
    of = f" of {size / 1e6:,.0f}" if size else ""
    words = f"{lines:,} lines, {done / 1e6:,.0f}{of} MB, {rate:,.0f} lines/s"
    if size:
        speed = done / elapsed if elapsed > 0 else 0.0
        left = f", {(size - done) / speed:,.0f} s left" if speed > 0 and done <= size else ""
        words += f", {min(done / size, 1.0):.0%}{left}"
    return words


_ReadFd = Callable[[int, _Report, _Progress], None]


def _texts_and_files(
    command: str,
    args: argparse.Namespace,
    take: Callable[[str], str | None],
    read_fd: _ReadFd,
    say: Callable[[str], None],
    rows_out: bool = False,
) -> int:
    """Runs a command over its texts ("-": standard input; none and no file: standard input) and then its
    files: take(text) answers a text given as an argument and read_fd(fd, report, progress) a whole input,
    each naming a line that fails by its reason, which say() writes out as a finding; rows_out, that the
    command writes a row for each line."""
    if args.delimiter is not None and args.column is None:
        _say(f"tallador {command}: --delimiter separates the fields of CSV rows, which --column reads")
        return USAGE
    if args.threads is None:
        args.threads = _environment_threads(command)
        if args.threads is None:
            return USAGE
    status = OK
    for position, text in enumerate(args.ruts if args.ruts or args.files else ["-"], 1):
        if text == "-":
            status = max(status, _read_input(command, "-", read_fd, say, args.quiet, rows_out))
            continue
        reason = take(text)
        if reason is not None:
            say(_finding(ARGUMENT, position, text, reason))
            status = max(status, INVALID)
    for path in args.files:
        status = max(status, _read_input(command, path, read_fd, say, args.quiet, rows_out))
    return status


def _environment_threads(command: str) -> int | None:
    """The thread count that the environment sets, said to be refused (None) when TALLADOR_NUM_THREADS
    holds something else; OMP_NUM_THREADS, which other programs read too, is only warned of."""
    threads, refused = _native.environment_threads()
    for name, words in refused:
        if name == "TALLADOR_NUM_THREADS":
            _say(f"tallador {command}: {words}")
            return None
        _say(f"tallador {command}: warning: {words}: it is ignored")
    return threads


def _read_input(
    command: str, name: str, read_fd: _ReadFd, say: Callable[[str], None], quiet: bool, rows_out: bool
) -> int:
    """Reads the file `name` ("-": standard input) through read_fd; the exit status of its lines."""
    found = False
    progress: _Progress | None = None

    def report(line: int, text: str | bytes, reason: str | None) -> None:
        nonlocal found
        found = True
        if progress is not None:
            progress.clear()
        say(_finding(name, line, text, _rut_problem(text) if reason is None and isinstance(text, str) else reason))

    try:
        with _stdin_fd() if name == "-" else _opened(name) as fd:
            progress = _reading_progress(fd, quiet, rows_out)
            try:
                read_fd(fd, report, progress)
            finally:
                progress.clear()
    except ValueError as error:  # the header does not name the column
        _say(f"tallador {command}: {name}: {error}")
        return USAGE
    except OSError as error:
        return _cannot_read(command, name, error)
    return INVALID if found else OK


@contextlib.contextmanager
def _opened(path: str) -> Iterator[int]:
    fd = os.open(path, os.O_RDONLY)
    try:
        yield fd
    finally:
        os.close(fd)


def _rut_problem(text: str) -> str:
    """Why the text, which is_valid refused, is not a valid RUT: tallador.rut.validate's reason."""
    try:
        rut.validate(text)
    except rut.InvalidRut as error:
        return str(error)
    return "not a valid RUT"  # is_valid and validate apply one rule; kept should they ever part


def _cannot_read(command: str, name: str, error: OSError) -> int:
    _say(f"tallador {command}: {name!r}: cannot read: {error.strerror or error}")
    return USAGE


# generate


def _generate(args: argparse.Namespace) -> int:
    seed = "" if args.seed is None else f", seed={args.seed}"
    subject = f"n={args.n}, min={args.min}, max={args.max}{seed}"
    _flush()
    try:
        stream = iter_ruts(args.n, args.min, args.max, args.seed)
    except (rs_verify.GenerateException, ValueError) as error:  # an argument refused
        _complain("generate", subject, error)
        return USAGE
    progress = _Progress(args.quiet, lambda rows, _, elapsed: _generation_words(rows, args.n, elapsed), rows_out=True)
    try:
        stream.write(_stdout_target(), args.format, args.dotted, progress.callback)
    except OSError as error:
        if _failed_to_write(error):
            raise _OutputError(error) from error
        return _complain("generate", subject, error.strerror or error)
    finally:
        progress.clear()
    return OK


def _generation_words(rows: int, n: int, elapsed: float) -> str:
    """The progress line "12,500,000 of 100,000,000 rows, 9,800,000 rows/s, 12%, 9 s left"."""
    rate = rows / elapsed if elapsed > 0 else 0.0
    left = f", {(n - rows) / rate:,.0f} s left" if rate > 0 else ""
    return f"{rows:,} of {n:,} rows, {rate:,.0f} rows/s, {rows / n:.0%}{left}"


def _failed_to_write(error: OSError) -> bool:
    """Whether an OSError of write_ruts is the system's refusal of a write, worded as the system words its
    errno, rather than the generator's own failure (a random source that cannot be had), worded by it."""
    return error.errno is not None and (error.strerror or "").startswith(os.strerror(error.errno))


def _stdout_target() -> BinaryIO | int:
    """Standard output's descriptor, for write_ruts to write whole blocks of lines to; else its buffer."""
    try:
        return sys.stdout.fileno()
    except (AttributeError, OSError, ValueError):  # a stand-in without a descriptor
        return sys.stdout.buffer


# plate

_PLATE_FIELDS = ["ppu", "normalized", "numeric", "verifier", "complete", "format"]


def _plate(args: argparse.Namespace) -> int:
    plain = _PLATE_FIELDS[1:]  # all but the plate as given
    write = _row_writer(args.format, _PLATE_FIELDS, lambda row: "\t".join(str(row[key]) for key in plain))

    def plate(text: str) -> str | None:
        try:
            _plate_api.validate(text)
        except _plate_api.InvalidPlate as error:
            return str(error)
        ppu = rs_verify.Ppu(_plate_api.compact(text))  # the plate as written, so its layout stays
        write(
            {
                "ppu": text,
                "normalized": ppu.normalized,
                "numeric": ppu.numeric,
                "verifier": ppu.verifier,
                "complete": ppu.complete,
                "format": ppu.format,
            }
        )
        return None

    return _inputs("plate", args.plates, plate, args.quiet)


# input and output


class _Tally:
    """The exit status of a command so far: the worst of its inputs'."""

    def __init__(self) -> None:
        self.status = OK

    def note(self, status: int) -> None:
        self.status = max(self.status, status)


def _complain(command: str, subject: str, error: Exception | str) -> int:
    _say(f"tallador {command}: {subject}: {error}")
    return INVALID


def _say(message: str) -> None:
    """Writes one line to standard error, escaped by shown; one that cannot be written is dropped, as the
    exit status tells."""
    if sys.stderr is None:  # an embedding without one
        return
    try:
        print(shown(message), file=sys.stderr, flush=True)
    except OSError:
        _drop(sys.stderr)


def _inputs(command: str, texts: Sequence[str], take: Callable[[str], str | None], quiet: bool) -> int:
    """Calls take(text) for each argument and each non-blank line of standard input; the exit status.

    take() writes the text's result, or returns why it refuses the text, which
    is then a finding on standard error (status 1), as is a line that is not
    UTF-8 or too long; standard input that cannot be read is named too
    (status 2).  A long reading shows its progress, as _Progress says.
    """
    tally = _Tally()
    progress: _Progress | None = None

    def refused(name: str, number: int, text: str | bytes, reason: str | None) -> None:
        if reason is not None:
            if progress is not None:
                progress.clear()
            _say(_finding(name, number, text, reason))
            tally.note(INVALID)

    def line(number: int, text: str | bytes, reason: str | None) -> None:
        if reason is None and isinstance(text, str):
            reason = take(text)
        refused("-", number, text, reason)

    for position, text in enumerate(texts or ["-"], 1):
        if text != "-":
            refused(ARGUMENT, position, text, take(text))
            continue
        try:
            with _stdin_fd() as fd:
                progress = _reading_progress(fd, quiet, rows_out=True)
                try:
                    _native.read_lines(fd, line, progress.callback)
                finally:
                    progress.clear()
        except OSError as error:
            tally.note(_cannot_read(command, "-", error))
    return tally.status


def _finding(name: str, line: int, text: str | bytes, reason: str | None) -> str:
    """The one line that names an input line: `FILE:LINE: 'TEXT': REASON`; the text as repr shows it (a line
    that is not UTF-8 as the repr of its bytes, without the b), the whole escaped by shown."""
    quoted = repr(text)[1:] if isinstance(text, bytes) else repr(text)
    return shown(f"{name}:{line}: {quoted}: {reason}")


@contextlib.contextmanager
def _stdin_fd() -> Iterator[int]:
    """Standard input's descriptor, for the native readers; for a stand-in without one (as in an
    embedding), a temporary file holding its text."""
    stream = sys.stdin
    if stream is None:  # an embedding without one: as a closed descriptor
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))
    try:
        fd = stream.fileno()
    except (AttributeError, OSError, ValueError):
        with tempfile.TemporaryFile() as copy:
            copy.write(stream.read().encode("utf-8", "surrogateescape"))
            copy.seek(0)
            yield copy.fileno()
        return
    yield fd


class _StreamOutput:
    """Standard output through sys.stdout, for a stand-in without a descriptor (an embedding, a capture);
    the interface of the native Output, which writes to a descriptor."""

    def write(self, data: str | bytes) -> None:
        stream = _stdout_stream()
        if isinstance(data, str):
            stream.write(data)
            return
        buffer = getattr(stream, "buffer", None)
        if buffer is None:  # a stand-in for text only
            stream.write(data.decode("utf-8", "surrogateescape"))
            return
        stream.flush()  # the text written before the bytes goes first
        buffer.write(data)

    def flush(self) -> None:
        _stdout_stream().flush()

    def drop(self) -> None:
        """Nothing is held here but in sys.stdout, whose lines are whole."""


def _stdout_stream() -> TextIO:
    if sys.stdout is None:  # an embedding without one: as a closed descriptor
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))
    return sys.stdout


_StandardOutput = _native.Output | _StreamOutput

# What main writes to: the native writer of standard output's descriptor, for the run.
_NO_OUTPUT: _StandardOutput = _StreamOutput()
_output: _StandardOutput = _NO_OUTPUT


def _standard_output() -> _StandardOutput:
    """The writer of standard output: whole lines in large writes to its descriptor, after what sys.stdout
    held; a stand-in without a descriptor is written through."""
    stream = sys.stdout
    try:
        fd = stream.fileno()
    except (AttributeError, OSError, ValueError):
        return _StreamOutput()
    _flush_stream(stream)
    return _native.Output(fd)


def _flush_stream(stream: TextIO) -> None:
    try:
        stream.flush()
    except OSError as error:
        raise _OutputError(error) from error


def _out(data: str | bytes) -> None:
    """Writes to standard output; a failure becomes _OutputError."""
    try:
        _output.write(data)
    except OSError as error:
        raise _OutputError(error) from error


def _out_line(text: str) -> None:
    _out(f"{text}\n")


def _flush() -> None:
    try:
        _output.flush()
    except OSError as error:
        raise _OutputError(error) from error
    if sys.stdout is not None:
        _flush_stream(sys.stdout)


def _finish_output() -> None:
    """Writes the whole lines still held, or drops them if that fails."""
    try:
        _flush()
    except _OutputError:
        _output.drop()
        _drop(sys.stdout)


def _drop(stream: TextIO) -> None:
    """Points the stream's descriptor at the null device, so that the flush at exit cannot fail again."""
    try:
        fd = stream.fileno()
    except (AttributeError, OSError, ValueError):  # a stand-in without a descriptor: nothing to drop
        return
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, fd)
    os.close(null)


def _row_writer(form: str, fields: list[str], plain: Callable[[_Row], str]) -> Callable[[_Row], None]:
    """A writer of rows to standard output in the format; csv's header line is written at once."""
    if form == "csv":
        writer = csv.writer(_Lines(), lineterminator="\n")
        _out(",".join(fields) + "\n")

        def csv_row(row: _Row) -> None:
            writer.writerow([row[key] for key in fields])

        return csv_row

    def line(row: _Row) -> None:
        _out(
            (json.dumps({key: row[key] for key in fields}, ensure_ascii=False) if form == "jsonl" else plain(row))
            + "\n"
        )

    return line


class _Lines:
    """A file-like target for csv.writer that writes through _out."""

    def write(self, text: str) -> None:
        _out(text)
