"""Times the start of a process that imports tallador, against one that does nothing.

Whole processes, wall time, interleaved in rounds whose order turns from
round to round (bench/_timing.py), each run with -I so that neither the
environment nor the current folder changes what is imported:

    python -c pass                      the interpreter's own start
    python -c "import tallador"         (target: at most 5 ms more)
    python -c "import tallador.cli"     what the command line imports before it reads its arguments

Prints the medians and the median of the per-round differences from
``python -c pass``, and which modules each import loads beyond that start.

    python bench/startup.py [--rounds N]
"""

import argparse
import statistics
import subprocess
import sys
import time

from _timing import interleaved

TARGET_MS = 5.0  # import tallador, over python -c pass
CASES = {
    "python -c pass": "pass",
    "import tallador": "import tallador",
    "import tallador.cli": "import tallador.cli",
}


def wall(code: str) -> float:
    start = time.perf_counter()
    subprocess.run([sys.executable, "-I", "-c", code], check=True)
    return time.perf_counter() - start


def loaded(code: str) -> set[str]:
    """The modules in sys.modules after running `code`."""
    shown = subprocess.run(
        [sys.executable, "-I", "-c", f"{code}\nimport sys\nprint(*sys.modules)"],
        capture_output=True,
        text=True,
        check=True,
    )
    return set(shown.stdout.split())


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=101)
    args = parser.parse_args()
    for code in CASES.values():  # a warm-up: the files into the page cache
        wall(code)
    times = interleaved({name: (lambda code=code: wall(code)) for name, code in CASES.items()}, args.rounds)
    base = times["python -c pass"]
    bare = loaded("pass")
    print(f"{sys.version.split()[0]}; {args.rounds} rounds, medians")
    print(f"{'case':<22} {'wall ms':>8} {'over pass ms':>13}  target")
    for name in CASES:
        median = statistics.median(times[name]) * 1e3
        if name == "python -c pass":
            print(f"{name:<22} {median:8.2f}")
            continue
        over = statistics.median(a - b for a, b in zip(times[name], base, strict=True)) * 1e3
        target = "-"
        if name == "import tallador":
            target = f"at most {TARGET_MS:g} ms over python -c pass: {'met' if over <= TARGET_MS else 'NOT MET'}"
        print(f"{name:<22} {median:8.2f} {over:13.2f}  {target}")
    for name, code in CASES.items():
        if name != "python -c pass":
            extra = sorted(module for module in loaded(code) - bare if not module.startswith("tallador"))
            print(f"{name} loads beyond python -c pass: {', '.join(extra) or 'nothing'}")


if __name__ == "__main__":
    main()
