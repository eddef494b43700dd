"""The layout of a RUT's canonical form, "123456785": 1 to 9 digits without a leading zero, then
the check character, 0 to 9 or K.  The pydantic schema's pattern, the Django column's check and
its ordering by number are written from it; whether the check character is the number's is for
tallador.rut to say."""

# Ranges of characters, as regular expressions and SQLite's GLOB both write them.
FIRST = "1-9"
DIGIT = "0-9"
LAST = "0-9K"
SHORTEST = 2  # one digit and the check character
LONGEST = 10  # nine digits and the check character

PATTERN = f"^[{FIRST}][{DIGIT}]{{0,{LONGEST - SHORTEST}}}[{LAST}]$"
"""A regular expression of the canonical form, as JSON Schema and PostgreSQL read one."""
