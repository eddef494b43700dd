"""Times the command line's validate and normalize over ten million lines, whole process.

Makes the files once with the command itself (`tallador generate 10000000
--min 1000000 --max 99999999 --seed 1`, plain, csv and jsonl, under --dir),
then times, interleaved in rounds whose order turns from round to round:

    tallador validate --file ruts.txt                   (target: 5 million lines a second)
    tallador validate --column rut --file ruts.csv
    tallador validate --column rut --file ruts.jsonl
    tallador normalize --file ruts.txt                  (target: 5 million lines a second)
    tallador normalize --to dotted --file ruts.txt
    tallador normalize --column rut --file ruts.csv
    tallador validate 1-9                               (the start-up alone)

Each is one process from start to exit, wall time, its output thrown away.
Prints the medians and the lines a second, whole process and net of the
start-up (the median of the per-round differences).

    python bench/cli.py [--rounds N] [--lines N] [--dir DIR]
"""

import argparse
import statistics
import subprocess
import sys
import time
from pathlib import Path

from _timing import interleaved

TARGET = 5_000_000  # lines a second, whole process
TALLADOR = str(Path(sys.executable).parent / "tallador")


def make_files(folder: Path, lines: int) -> dict[str, list[str]]:
    """The validate command of each case, the files made when missing."""
    folder.mkdir(parents=True, exist_ok=True)
    cases = {}
    for form, suffix, column in [("plain", "txt", []), ("csv", "csv", ["--column", "rut"]),
                                 ("jsonl", "jsonl", ["--column", "rut"])]:
        path = folder / f"ruts-{lines}.{suffix}"
        if not path.exists():
            with path.open("wb") as out:
                subprocess.run([TALLADOR, "generate", str(lines), "--min", "1000000", "--max", "99999999",
                                "--seed", "1", "--format", form], stdout=out, check=True)
        cases[f"validate {form}"] = [TALLADOR, "validate", *column, "--file", str(path)]
    plain, rows = folder / f"ruts-{lines}.txt", folder / f"ruts-{lines}.csv"
    cases["normalize plain"] = [TALLADOR, "normalize", "--file", str(plain)]
    cases["normalize dotted"] = [TALLADOR, "normalize", "--to", "dotted", "--file", str(plain)]
    cases["normalize csv"] = [TALLADOR, "normalize", "--column", "rut", "--file", str(rows)]
    cases["start-up"] = [TALLADOR, "validate", "1-9"]
    return cases


def wall(command: list[str]) -> float:
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(command)}: exit status {done.returncode}")
    return took


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--lines", type=int, default=10_000_000)
    parser.add_argument("--dir", type=Path, default=Path("build/bench-cli"))
    args = parser.parse_args()
    cases = make_files(args.dir, args.lines)
    names = list(cases)
    for command in cases.values():  # a warm-up: the files into the page cache
        wall(command)
    times = interleaved({name: (lambda command=command: wall(command)) for name, command in cases.items()},
                        args.rounds)
    start_up = times["start-up"]
    print(f"{'case':<18} {'wall s':>8} {'lines/s':>12} {'net lines/s':>12}  target")
    for name in names:
        median = statistics.median(times[name])
        if name == "start-up":
            print(f"{name:<18} {median:8.3f}")
            continue
        net = statistics.median(a - b for a, b in zip(times[name], start_up))
        target = f"{TARGET:,} {'met' if args.lines / median >= TARGET else 'NOT MET'}" if name.endswith(
            " plain") else "-"
        print(f"{name:<18} {median:8.3f} {args.lines / median:12,.0f} {args.lines / net:12,.0f}  {target}")


if __name__ == "__main__":
    main()
