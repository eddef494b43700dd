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
    tallador normalize --column rut --file ruts.jsonl
    tallador validate 1-9                               (the start-up alone)
    cat ruts.txt, cat ruts.csv                          (the floor: the file read and thrown away)

Each is one process from start to exit, wall time, its output thrown away,
on the thread count of --threads (default: the command's automatic one).
Prints the medians and the lines a second, whole process and net of the
start-up (the median of the per-round differences), then the ratios of
validate to cat over the same file (the median of the per-round ratios)
beside their targets: at most 4 for plain lines, 6 for a csv column
(measured on 10^8 lines, page cache warm: --lines 100000000).

    python bench/cli.py [--rounds N] [--lines N] [--dir DIR] [--threads N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

from _timing import interleaved, ratios

TARGET = 5_000_000  # lines a second, whole process
RATIO_TARGETS = {"validate plain": ("cat plain", 4.0), "validate csv": ("cat csv", 6.0)}  # at most, against cat
TALLADOR = str(Path(sys.executable).parent / "tallador")


def make_files(folder: Path, lines: int, threads: list[str]) -> dict[str, list[str]]:
    """The validate command of each case, the files made when missing."""
    folder.mkdir(parents=True, exist_ok=True)
    cases = {}
    for form, suffix, column in [("plain", "txt", []), ("csv", "csv", ["--column", "rut"]),
                                 ("jsonl", "jsonl", ["--column", "rut"])]:
        path = folder / f"ruts-{lines}.{suffix}"
        if not path.exists():
            with path.open("wb") as out:  # 8-digit numbers, or 9 where there are not enough of those
                top = "99999999" if lines <= 90_000_000 else "999999999"
                subprocess.run([TALLADOR, "generate", str(lines), "--min", "1000000", "--max", top,
                                "--seed", "1", "--format", form], stdout=out, check=True)
        cases[f"validate {form}"] = [TALLADOR, "validate", *threads, *column, "--file", str(path)]
    plain, rows, objects = (folder / f"ruts-{lines}.{suffix}" for suffix in ["txt", "csv", "jsonl"])
    cases["normalize plain"] = [TALLADOR, "normalize", *threads, "--file", str(plain)]
    cases["normalize dotted"] = [TALLADOR, "normalize", *threads, "--to", "dotted", "--file", str(plain)]
    cases["normalize csv"] = [TALLADOR, "normalize", *threads, "--column", "rut", "--file", str(rows)]
    cases["normalize jsonl"] = [TALLADOR, "normalize", *threads, "--column", "rut", "--file", str(objects)]
    cases["start-up"] = [TALLADOR, "validate", "1-9"]
    cases["cat plain"] = ["cat", str(plain)]
    cases["cat csv"] = ["cat", str(rows)]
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
    parser.add_argument("--threads", type=int, help="the commands' --threads (default: their automatic count)")
    args = parser.parse_args()
    cases = make_files(args.dir, args.lines, [] if args.threads is None else ["--threads", str(args.threads)])
    names = list(cases)
    for command in cases.values():  # a warm-up: the files into the page cache
        wall(command)
    times = interleaved({name: (lambda command=command: wall(command)) for name, command in cases.items()},
                        args.rounds)
    start_up = times["start-up"]
    print(f"{'case':<18} {'wall s':>8} {'lines/s':>12} {'net lines/s':>12}  target")
    for name in names:
        median = statistics.median(times[name])
        if name == "start-up" or name.startswith("cat "):
            print(f"{name:<18} {median:8.3f}")
            continue
        net = statistics.median(a - b for a, b in zip(times[name], start_up))
        target = f"{TARGET:,} {'met' if args.lines / median >= TARGET else 'NOT MET'}" if name.endswith(
            " plain") else "-"
        print(f"{name:<18} {median:8.3f} {args.lines / median:12,.0f} {args.lines / net:12,.0f}  {target}")
    scale = "" if args.lines >= 100_000_000 else " (the targets are for 10^8 lines: start-up weighs more here)"
    print(f"\n{args.lines:,} lines, threads: {thread_count(args.threads)}{scale}")
    for name, (floor, most) in RATIO_TARGETS.items():
        ratio, low, high = ratios(times[name], times[floor])
        verdict = "met" if ratio <= most else "NOT MET"
        print(f"{name} / {floor}: {ratio:5.2f}x ({low:.2f} to {high:.2f})  target: at most {most:g}x, {verdict}")


def thread_count(asked: int | None) -> str:
    """The thread count the commands read on, as their automatic count picks it when none is asked."""
    if asked is not None:
        return f"{asked} (--threads)"
    for variable in ["TALLADOR_NUM_THREADS", "OMP_NUM_THREADS"]:
        value = os.environ.get(variable, "")
        if value.isdecimal() and int(value) > 0:
            return f"{int(value)} ({variable})"
    return f"{min(len(os.sched_getaffinity(0)), 4)} (automatic: the usable processors up to 4)"


if __name__ == "__main__":
    main()
