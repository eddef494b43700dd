"""The tallador command line, run as `tallador` or `python -m tallador`.

    tallador verifier NUMBER...            the check character of each number
    tallador validate [RUT...|-] [--file FILE...]
                                           report the RUTs that are not valid
    tallador generate N --min MIN --max MAX [--seed SEED] [--format F] [--dotted]
                                           N unique random RUTs in a range
    tallador plate [PPU...|-] [--format F] every form of each vehicle plate

Where a command takes texts, "-" or no text at all means the lines of standard
input; blank lines are skipped.  Results go to standard output; an input that
cannot be handled is named on standard error, one line each, with the reason,
and the command goes on with the next one.  All the work is done by rs_verify;
the written form of a RUT is read by tallador.rut.
"""

import argparse
import csv
import json
import os
import sys
from collections.abc import Callable, Iterable, Iterator, Sequence
from typing import Any

from tallador.core.impl.rs_tallador import rs_verify
from tallador.rut import RutFormatError, format_rut, parse_number, parse_rut

__all__ = ["main"]

OK, INVALID, USAGE = 0, 1, 2

EXIT_STATUS = """\
exit status:
  0  done: every input was valid
  1  some input was invalid or refused (each one is reported), or the output was cut short
  2  usage error, or a file that cannot be read
"""

_Row = dict[str, Any]


class _Unreadable(Exception):
    """A file of input that cannot be opened or decoded."""


def main(argv: Sequence[str] | None = None) -> int:
    """Runs the command line with the arguments (default: sys.argv[1:]); returns the exit status."""
    args = _parser().parse_args(argv)
    try:
        status: int = args.run(args)
        sys.stdout.flush()
    except _Unreadable as error:
        print(f"tallador {args.command}: {error}", file=sys.stderr)
        return USAGE
    except BrokenPipeError:
        # The reader went away (as `| head` does): stop quietly.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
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
A number may be written with dots, as in 12.345.678.""", **common)
    verifier.add_argument("numbers", nargs="+", metavar="NUMBER")
    verifier.set_defaults(run=_verifier)

    validate = commands.add_parser(
        "validate", help="report the RUTs that are not valid", description="""\
Checks each RUT, written as 12.345.678-5, 12345678-5 or 123456785 (a
lower-case k and blanks around are accepted), and prints each invalid one
with the reason. Reads standard input when given no RUT and no file.""", **common)
    validate.add_argument("ruts", nargs="*", metavar="RUT", help='a RUT, or "-" for standard input')
    validate.add_argument("--file", dest="files", action="extend", nargs="+", default=[], metavar="FILE",
                          help="also check each line of FILE")
    validate.set_defaults(run=_validate)

    generate = commands.add_parser(
        "generate", help="draw unique random RUTs", description="""\
Draws N distinct RUTs whose numbers lie from MIN to MAX, both included.
The same arguments with the same SEED give the same list.""", **common)
    generate.add_argument("n", type=int, metavar="N")
    generate.add_argument("--min", type=int, required=True)
    generate.add_argument("--max", type=int, required=True)
    generate.add_argument("--seed", type=int)
    _add_format(generate, "one RUT a line; csv and jsonl carry rut, correlative, verifier")
    generate.add_argument("--dotted", action="store_true", help="write 12.345.678-5 rather than 12345678-5")
    generate.set_defaults(run=_generate)

    plate = commands.add_parser(
        "plate", help="print every form of each vehicle plate", description="""\
Prints the normalized form, the numeric form, the verifier and the complete
form of each plate. Reads standard input when given no plate.""", **common)
    plate.add_argument("plates", nargs="*", metavar="PPU", help='a plate, or "-" for standard input')
    _add_format(plate, "normalized, numeric, verifier and complete, tab-separated; "
                       "csv and jsonl also carry the plate as given (ppu)")
    plate.set_defaults(run=_plate)
    return parser


def _add_format(command: argparse.ArgumentParser, plain: str) -> None:
    command.add_argument("--format", choices=["plain", "csv", "jsonl"], default="plain",
                         help=f"plain (default): {plain}")


def _verifier(args: argparse.Namespace) -> int:
    status = OK
    for text in args.numbers:
        try:
            print(rs_verify.calculate_verifier(parse_number(text)))
        except RutFormatError as error:
            status = _complain("verifier", repr(text), error)
    return status


def _validate(args: argparse.Namespace) -> int:
    status = OK
    for where, text in _inputs(args.ruts, args.files):
        reason = _rut_problem(text)
        if reason is not None:
            print(f"{where}{text!r}: {reason}")
            status = INVALID
    return status


def _rut_problem(text: str) -> str | None:
    """Why the text is not a valid RUT, or None when it is one."""
    try:
        rut = parse_rut(text)
    except RutFormatError as error:
        return str(error)
    if rs_verify.validate_rut(rut.number, rut.verifier):
        return None
    return f"the check character of {rut.number} is {rs_verify.calculate_verifier(rut.number)!r}"


def _generate(args: argparse.Namespace) -> int:
    try:
        drawn = rs_verify.generate(args.n, args.min, args.max, args.seed)
    except (rs_verify.GenerateException, OverflowError) as error:
        seed = "" if args.seed is None else f", seed={args.seed}"
        return _complain("generate", f"n={args.n}, min={args.min}, max={args.max}{seed}", error)
    rows = ({"rut": format_rut(item["correlative"], item["verifier"], dotted=args.dotted), **item}
            for item in drawn)
    _write(rows, args.format, ["rut", "correlative", "verifier"], lambda row: row["rut"])
    return OK


def _plate(args: argparse.Namespace) -> int:
    status = OK

    def rows() -> Iterator[_Row]:
        nonlocal status
        for where, text in _inputs(args.plates, []):
            try:
                ppu = rs_verify.Ppu(text)
            except (rs_verify.PpuException, UnicodeEncodeError) as error:
                status = _complain("plate", f"{where}{text!r}", error)
                continue
            yield {"ppu": ppu.raw, "normalized": ppu.normalized, "numeric": ppu.numeric,
                   "verifier": ppu.verifier, "complete": ppu.complete}

    _write(rows(), args.format, ["ppu", "normalized", "numeric", "verifier", "complete"],
           lambda row: f"{row['normalized']}\t{row['numeric']}\t{row['verifier']}\t{row['complete']}")
    return status


def _complain(command: str, subject: str, error: Exception) -> int:
    print(f"tallador {command}: {subject}: {error}", file=sys.stderr)
    return INVALID


def _inputs(texts: Sequence[str], files: Sequence[str]) -> Iterator[tuple[str, str]]:
    """(where, text) for each argument and each non-blank line of standard input or of a file.

    `where` is empty for an argument and "FILE:LINE: " for a line ("-" is standard input).
    """
    for text in texts if texts or files else ["-"]:
        if text == "-":
            yield from _lines("-", sys.stdin)
        else:
            yield "", text
    for path in files:
        try:
            with open(path, encoding="utf-8") as stream:
                yield from _lines(path, stream)
        except OSError as error:
            raise _Unreadable(f"{path!r}: cannot read: {error.strerror}") from error


def _lines(name: str, stream: Iterable[str]) -> Iterator[tuple[str, str]]:
    try:
        for number, line in enumerate(stream, 1):
            if line.strip():
                yield f"{name}:{number}: ", line.rstrip("\r\n")
    except UnicodeDecodeError as error:
        raise _Unreadable(f"{name!r}: cannot read: {error}") from error


def _write(rows: Iterable[_Row], form: str, fields: list[str], plain: Callable[[_Row], str]) -> None:
    out = sys.stdout
    if form == "csv":
        writer = csv.DictWriter(out, fieldnames=fields, lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
    elif form == "jsonl":
        out.writelines(json.dumps({key: row[key] for key in fields}, ensure_ascii=False) + "\n" for row in rows)
    else:
        out.writelines(plain(row) + "\n" for row in rows)
