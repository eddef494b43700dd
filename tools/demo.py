"""A short tour of tallador through the installed package."""

from tallador.core.impl.rs_tallador import rs_verify

print("calculate_verifier(12345678) ->", repr(rs_verify.calculate_verifier(12345678)))
print("validate_rut(12345678, ' 5 ') ->", rs_verify.validate_rut(12345678, " 5 "))
print("validate_rut(6, 'k') ->", rs_verify.validate_rut(6, "k"))
try:
    rs_verify.validate_rut(12345678, "10")
except rs_verify.VerifierException as error:
    print(f"validate_rut(12345678, '10') raises {type(error).__name__}: {error}")
print("generate(3, 1, 1000, seed=7) ->", rs_verify.generate(3, 1, 1000, seed=7))
print("normalize_ppu(' bcd12') ->", repr(rs_verify.normalize_ppu(" bcd12")))
print("ppu_to_numeric('BB1234') ->", rs_verify.ppu_to_numeric("BB1234"))
print("Ppu('bcd12') ->", rs_verify.Ppu("bcd12"))
