"""Compiles every unit of one or more configured build trees, as their
compile_commands.json list them, on every usable core, and fails if any
compiler says anything: an error or a warning.  Objects are written to
/dev/null; nothing is linked.  For the deep checks' compilers stage:

    python3 tools/compile_units.py build/compilers/*/compile_commands.json

Prints one line a tree (named by its folder), and the output of each unit
that had any.
"""

import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path


def commands_of(database):
    """(tree name, unit, argv, folder) for each unit of the tree, its object sent to /dev/null."""
    for entry in json.loads(Path(database).read_text()):
        argv = shlex.split(entry["command"])
        argv[argv.index("-o") + 1] = os.devnull
        yield Path(database).parent.name, entry["file"], argv, entry["directory"]


def compile_unit(job):
    tree, unit, argv, folder = job
    done = subprocess.run(argv, cwd=folder, capture_output=True, text=True)
    said = done.stdout + done.stderr
    if done.returncode != 0 and not said:
        said = f"{argv[0]} exited with status {done.returncode}\n"
    return tree, unit, said


def main(databases):
    jobs = [job for database in databases for job in commands_of(database)]
    findings = {}
    counts = {}
    with ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        for tree, unit, said in pool.map(compile_unit, jobs):
            counts[tree] = counts.get(tree, 0) + 1
            if said:
                findings.setdefault(tree, []).append((unit, said))
    for tree, count in counts.items():
        found = findings.get(tree, [])
        print(f"{tree}: {count} units, " + (f"{len(found)} with errors or warnings" if found else "no warning"))
        for unit, said in found:
            print(f"--- {tree}: {unit}\n{said}", end="")
    return 1 if findings or not jobs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
