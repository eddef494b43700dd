"""Texts as tallador's messages show them, on every surface: the command line,
the Django fields and their command, the pydantic types.  Each character that
repr escapes (controls, format characters, line breaks, lone surrogates) is
written as repr writes it, so that no value can move a terminal's cursor,
forge a line of a log or fail to encode; every other character stays."""


def shown(text: str) -> str:
    """``text`` with each character that repr escapes written as repr writes it."""
    if text.isprintable():
        return text
    return "".join(c if c.isprintable() else repr(c)[1:-1] for c in text)
