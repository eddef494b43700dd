"""An independent model of the plate rules, for comparing against the module."""

import re

WHITE_SPACE = frozenset(
    "\t\n\v\f\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) + "\u2028\u2029\u202f\u205f\u3000"
)

LETTER_DIGITS = dict(zip("BCDFGHJKLPRSTVWXYZ", "123456789023456789", strict=True))

# The digraphs in the order of their codes: the first is 001, the last 582.
DIGRAPHS = (
    "AA BA CA EA FA GA HA AB CB EB FB GB HB AC BC EC FC GC HC BD ED FD GD HD "
    "AE BE CE EE FE GE HE AF BF CF EF FF GF HF AG BG CG EG FG HG AH BH CH EH "
    "FH GH HH AJ BJ CJ EJ FJ GJ HJ BK CK EK FK GK HK AL BL CL EL FL GL HL AN "
    "BN CN EN FN GN HN AP BP CP EP FP GP HP AR BR CR ER FR GR HR AS BS CS ES "
    "FS GS HS AT BT CT ET FT GT HT AU BU CU EU FU GU HU AV BV CV EV FV GV HV "
    "AX BX CX EX FX GX HX BY CY EY FY GY HY AZ BZ CZ EZ FZ GZ DA DB DD DE DF "
    "DG DH DI DJ DK DL DN DP DR DS DT DU DV DX DY DZ KA KB KC KD KE KF KG KH "
    "KJ KK KL KN KP KR KS KT KU KV KX KY KZ LA LB LC LD LE LF LG LH LJ LK LL "
    "LN LP LR LS LT LU LV LX LY LZ NA NB NC ND NE NF NG NH NJ NK NL NN NP NR "
    "NS NT NU NV NY NZ PA PB PC PD PE PF PG PH PJ PK PL PN PP PS PT PU PV PX "
    "PY PZ NX RA RB RC RD RE RF RG RH RJ RK RL RN RP RR RS RT RU RV RX RY RZ "
    "HZ SA SB SC SD SE SF SG SH SJ SK SL SN SP SR SS ST SU SV SX SY SZ TA TB "
    "TC TD TE TF TG TH TJ TK TL TN TP TR TS TT TU TV TX TY TZ UA UB UC UD UE "
    "UF UG UH UJ UK UL UN UP UR US UT UU UV UX UY UZ VA VB VC VD VE VF VG VH "
    "VJ VK VL VN VP VR VS VT VU VV VX VY VZ XA XB XC XD XE XF XG XH XJ XK XL "
    "XM XN XP XQ XR XS XT XU XV XX XY XZ YA YB JA JB JC JD JE YC YD YE YF YG "
    "YH YJ YK YL YN YP YR YS YT YU YV YX YY YZ ZA ZB ZC ZD ZE ZF ZG ZH ZI ZJ "
    "ZK ZL JF JG JH ZN ZP ZR ZS ZT ZU ZV ZX ZY ZZ JL JN JO JP JR JS WA WB WC "
    "WD WE WF WG WH WJ WK WL WN WP WR WS WT WU JJ JK WV WW WX WY WZ ZW YW XW "
    "UW TW SW RW PW NW LW KW MZ MY MX MV MU MT MS JT JU JV JW JX JY JZ MA MB "
    "MC MD ME MF MG MH MJ MK ML MN MP MR IA IB IC ID IE IF IG IH IJ IK IL IN "
    "IO IP IR IS IT IU IV IW IX IY IZ QA QB QC QD QE QF QG QH QJ QK QL QN QO "
    "QP QR QS QT QU QV QW QX QY QZ OA OB OC OD OE OF OG OH OJ OK OL ON OO OP "
    "OR OS OT OU OV OW OX OY OZ AD AI AK AM AW AY BB BI BM BO BW CC CD CI CM "
    "CO CW DC DM DO DW"
).split()
DIGRAPH_CODES = {digraph: f"{code:03d}" for code, digraph in enumerate(DIGRAPHS, start=1)}

LAYOUTS = {
    "LLLNN": re.compile(r"[A-Z]{3}[0-9]{2}"),
    "LLLNNN": re.compile(r"[A-Z]{3}[0-9]{3}"),
    "LLLLNN": re.compile(r"[A-Z]{4}[0-9]{2}"),
    "LLNNNN": re.compile(r"[A-Z]{2}[0-9]{4}"),
}


class ModelError(Exception):
    def __init__(self, kind, message):
        super().__init__(message)
        self.kind = kind


def clean(text):
    start, end = 0, len(text)
    while start < end and text[start] in WHITE_SPACE:
        start += 1
    while end > start and text[end - 1] in WHITE_SPACE:
        end -= 1
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text[start:end])


def classify(text):
    cleaned = clean(text)
    return next((name for name, pattern in LAYOUTS.items() if pattern.fullmatch(cleaned)), None)


def unknown_format(cleaned):
    return ModelError("UnknownFormat", f"PPU does not match any known format: '{cleaned}'.")


def normalize(text):
    cleaned = clean(text)
    layout = classify(cleaned)
    if layout is None:
        raise unknown_format(cleaned)
    return cleaned[:3] + "0" + cleaned[3:] if layout == "LLLNN" else cleaned


def numeric(text):
    cleaned = clean(text)
    layout = classify(cleaned)
    if layout is None:
        raise unknown_format(cleaned)
    if layout == "LLNNNN":
        code = DIGRAPH_CODES.get(cleaned[:2])
        if code is None:
            raise ModelError("UnknownDigraph", f"Unknown digraph: '{cleaned[:2]}'.")
        return int(code + cleaned[2:])
    digits = ""
    for c in cleaned:
        if c.isdigit():
            digits += c
        elif c in LETTER_DIGITS:
            digits += LETTER_DIGITS[c]
        else:
            raise ModelError("UnknownLetter", f"Unknown letter: '{c}'.")
    return int(digits)


def verifier(number):
    total = sum(int(d) * (2 + i % 6) for i, d in enumerate(reversed(str(number))))
    return {0: "0", 1: "K"}.get(total % 11, str(11 - total % 11))
