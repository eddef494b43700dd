"""A short tour of tallador through the installed package: tallador.rut, tallador.plate and the command line."""

import shlex
import subprocess
import sys
from pathlib import Path

from tallador import plate, rut  # noqa: F401 - the tour's calls, evaluated from their text, use them

TALLADOR = str(Path(sys.executable).parent / "tallador")


def show(call: str) -> None:
    """Prints a call of the API and its result, or the error it raises."""
    try:
        result = repr(eval(call))
    except ValueError as error:
        result = f"raises {type(error).__name__}: {error}"
    print(f">>> {call}\n{result}")


def command(*argv: str, stdin: str | None = None) -> None:
    """Prints a command line, what it writes and its exit status."""
    feed = "" if stdin is None else f"printf {shlex.quote(stdin.replace(chr(10), '\\n'))} | "
    print(f"$ {feed}{shlex.join(['tallador', *argv])}")
    done = subprocess.run([TALLADOR, *argv], input=stdin, capture_output=True, text=True)
    print(done.stdout + done.stderr, end="")
    print(f"(exit status {done.returncode})")


print("tallador.rut: RUTs as people write them\n")
for call in [
    'rut.is_valid("12.345.678-5")',
    'rut.validate(" 17.407.402-k ")',
    'rut.format("123456785")',
    'rut.calc_check_digit("12345678")',
    'rut.validate("12.345.678-4")',
    'rut.is_valid_many(["12.345.678-5", "7-K", None])',
    "list(rut.iter_ruts(3, 1_000_000, 25_000_000, seed=7))",
]:
    show(call)
print("\ntallador.plate: vehicle plates\n")
for call in [
    'plate.validate("BB·1234")',
    'plate.normalize("bcd 12")',
    'plate.calc_check_digit("bb-1234")',
    'plate.numeric("bb-1234")',
    'plate.validate("AB-123")',
]:
    show(call)
print("\nThe command line\n")
command("verifier", "12345678", "012.345.678")
command("validate", "12.345.678-5", "12.345.678-4")
command("normalize", "--to", "dotted", stdin="012345678-5\n72041-0\n7-K\n")
command("generate", "3", "--min", "1000000", "--max", "25000000", "--seed", "7", "--dotted")
command("plate", "BB-1234", "bcd 12")
