"""Runs the tallador command line: python -m tallador COMMAND ..."""

from tallador.cli import main

if __name__ == "__main__":
    raise SystemExit(main())
