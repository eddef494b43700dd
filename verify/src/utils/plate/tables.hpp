// The two constant tables behind the numeric form of a plate: the digit of
// each letter and the three-digit code of each two-letter prefix (digraph),
// plus direct indexes over them by letter, computed at compile time so that
// a lookup is one array read and nothing is built at load or first use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallador {

// One row of LETTER_TABLE. Letters can share a digit, as C and R share '2', so a numeric form
// cannot be turned back into its letters.
struct LetterDigit {
    // Must be upper case, or tables_are_whole fails. Lower-case input needs no rows of its own,
    // since letter_index gives both cases the same place.
    char letter;
    // Held as a character rather than a value, so that '\0' can mean no digit while the '0' of P
    // remains a real one.
    char digit;
};

// The 18 letters that have a digit; A, E, I, M, N, O, Q and U have none.
// clang-format off: six letters a row
inline constexpr std::array<LetterDigit, 18> LETTER_TABLE{{
    {'B', '1'}, {'C', '2'}, {'D', '3'}, {'F', '4'}, {'G', '5'}, {'H', '6'},
    {'J', '7'}, {'K', '8'}, {'L', '9'}, {'P', '0'}, {'R', '2'}, {'S', '3'},
    {'T', '4'}, {'V', '5'}, {'W', '6'}, {'X', '7'}, {'Y', '8'}, {'Z', '9'},
}};
// clang-format on

struct DigraphCode {
    // Repeats the row's position plus one, so that a row dropped or moved by mistake shows up in
    // tables_are_whole. Codes above 255 need the 16 bits.
    std::uint16_t code;
    // Views a string literal, which lasts as long as the program, so the row owns nothing and can
    // be used at compile time.
    std::string_view digraph;
};

// The 582 digraphs in the order of their codes, 1 to 582.  94 of the 676
// two-letter combinations have no code.
// clang-format off: seven codes a row
inline constexpr std::array<DigraphCode, 582> DIGRAPH_TABLE{{
    {1, "AA"}, {2, "BA"}, {3, "CA"}, {4, "EA"}, {5, "FA"}, {6, "GA"}, {7, "HA"},
    {8, "AB"}, {9, "CB"}, {10, "EB"}, {11, "FB"}, {12, "GB"}, {13, "HB"}, {14, "AC"},
    {15, "BC"}, {16, "EC"}, {17, "FC"}, {18, "GC"}, {19, "HC"}, {20, "BD"}, {21, "ED"},
    {22, "FD"}, {23, "GD"}, {24, "HD"}, {25, "AE"}, {26, "BE"}, {27, "CE"}, {28, "EE"},
    {29, "FE"}, {30, "GE"}, {31, "HE"}, {32, "AF"}, {33, "BF"}, {34, "CF"}, {35, "EF"},
    {36, "FF"}, {37, "GF"}, {38, "HF"}, {39, "AG"}, {40, "BG"}, {41, "CG"}, {42, "EG"},
    {43, "FG"}, {44, "HG"}, {45, "AH"}, {46, "BH"}, {47, "CH"}, {48, "EH"}, {49, "FH"},
    {50, "GH"}, {51, "HH"}, {52, "AJ"}, {53, "BJ"}, {54, "CJ"}, {55, "EJ"}, {56, "FJ"},
    {57, "GJ"}, {58, "HJ"}, {59, "BK"}, {60, "CK"}, {61, "EK"}, {62, "FK"}, {63, "GK"},
    {64, "HK"}, {65, "AL"}, {66, "BL"}, {67, "CL"}, {68, "EL"}, {69, "FL"}, {70, "GL"},
    {71, "HL"}, {72, "AN"}, {73, "BN"}, {74, "CN"}, {75, "EN"}, {76, "FN"}, {77, "GN"},
    {78, "HN"}, {79, "AP"}, {80, "BP"}, {81, "CP"}, {82, "EP"}, {83, "FP"}, {84, "GP"},
    {85, "HP"}, {86, "AR"}, {87, "BR"}, {88, "CR"}, {89, "ER"}, {90, "FR"}, {91, "GR"},
    {92, "HR"}, {93, "AS"}, {94, "BS"}, {95, "CS"}, {96, "ES"}, {97, "FS"}, {98, "GS"},
    {99, "HS"}, {100, "AT"}, {101, "BT"}, {102, "CT"}, {103, "ET"}, {104, "FT"}, {105, "GT"},
    {106, "HT"}, {107, "AU"}, {108, "BU"}, {109, "CU"}, {110, "EU"}, {111, "FU"}, {112, "GU"},
    {113, "HU"}, {114, "AV"}, {115, "BV"}, {116, "CV"}, {117, "EV"}, {118, "FV"}, {119, "GV"},
    {120, "HV"}, {121, "AX"}, {122, "BX"}, {123, "CX"}, {124, "EX"}, {125, "FX"}, {126, "GX"},
    {127, "HX"}, {128, "BY"}, {129, "CY"}, {130, "EY"}, {131, "FY"}, {132, "GY"}, {133, "HY"},
    {134, "AZ"}, {135, "BZ"}, {136, "CZ"}, {137, "EZ"}, {138, "FZ"}, {139, "GZ"}, {140, "DA"},
    {141, "DB"}, {142, "DD"}, {143, "DE"}, {144, "DF"}, {145, "DG"}, {146, "DH"}, {147, "DI"},
    {148, "DJ"}, {149, "DK"}, {150, "DL"}, {151, "DN"}, {152, "DP"}, {153, "DR"}, {154, "DS"},
    {155, "DT"}, {156, "DU"}, {157, "DV"}, {158, "DX"}, {159, "DY"}, {160, "DZ"}, {161, "KA"},
    {162, "KB"}, {163, "KC"}, {164, "KD"}, {165, "KE"}, {166, "KF"}, {167, "KG"}, {168, "KH"},
    {169, "KJ"}, {170, "KK"}, {171, "KL"}, {172, "KN"}, {173, "KP"}, {174, "KR"}, {175, "KS"},
    {176, "KT"}, {177, "KU"}, {178, "KV"}, {179, "KX"}, {180, "KY"}, {181, "KZ"}, {182, "LA"},
    {183, "LB"}, {184, "LC"}, {185, "LD"}, {186, "LE"}, {187, "LF"}, {188, "LG"}, {189, "LH"},
    {190, "LJ"}, {191, "LK"}, {192, "LL"}, {193, "LN"}, {194, "LP"}, {195, "LR"}, {196, "LS"},
    {197, "LT"}, {198, "LU"}, {199, "LV"}, {200, "LX"}, {201, "LY"}, {202, "LZ"}, {203, "NA"},
    {204, "NB"}, {205, "NC"}, {206, "ND"}, {207, "NE"}, {208, "NF"}, {209, "NG"}, {210, "NH"},
    {211, "NJ"}, {212, "NK"}, {213, "NL"}, {214, "NN"}, {215, "NP"}, {216, "NR"}, {217, "NS"},
    {218, "NT"}, {219, "NU"}, {220, "NV"}, {221, "NY"}, {222, "NZ"}, {223, "PA"}, {224, "PB"},
    {225, "PC"}, {226, "PD"}, {227, "PE"}, {228, "PF"}, {229, "PG"}, {230, "PH"}, {231, "PJ"},
    {232, "PK"}, {233, "PL"}, {234, "PN"}, {235, "PP"}, {236, "PS"}, {237, "PT"}, {238, "PU"},
    {239, "PV"}, {240, "PX"}, {241, "PY"}, {242, "PZ"}, {243, "NX"}, {244, "RA"}, {245, "RB"},
    {246, "RC"}, {247, "RD"}, {248, "RE"}, {249, "RF"}, {250, "RG"}, {251, "RH"}, {252, "RJ"},
    {253, "RK"}, {254, "RL"}, {255, "RN"}, {256, "RP"}, {257, "RR"}, {258, "RS"}, {259, "RT"},
    {260, "RU"}, {261, "RV"}, {262, "RX"}, {263, "RY"}, {264, "RZ"}, {265, "HZ"}, {266, "SA"},
    {267, "SB"}, {268, "SC"}, {269, "SD"}, {270, "SE"}, {271, "SF"}, {272, "SG"}, {273, "SH"},
    {274, "SJ"}, {275, "SK"}, {276, "SL"}, {277, "SN"}, {278, "SP"}, {279, "SR"}, {280, "SS"},
    {281, "ST"}, {282, "SU"}, {283, "SV"}, {284, "SX"}, {285, "SY"}, {286, "SZ"}, {287, "TA"},
    {288, "TB"}, {289, "TC"}, {290, "TD"}, {291, "TE"}, {292, "TF"}, {293, "TG"}, {294, "TH"},
    {295, "TJ"}, {296, "TK"}, {297, "TL"}, {298, "TN"}, {299, "TP"}, {300, "TR"}, {301, "TS"},
    {302, "TT"}, {303, "TU"}, {304, "TV"}, {305, "TX"}, {306, "TY"}, {307, "TZ"}, {308, "UA"},
    {309, "UB"}, {310, "UC"}, {311, "UD"}, {312, "UE"}, {313, "UF"}, {314, "UG"}, {315, "UH"},
    {316, "UJ"}, {317, "UK"}, {318, "UL"}, {319, "UN"}, {320, "UP"}, {321, "UR"}, {322, "US"},
    {323, "UT"}, {324, "UU"}, {325, "UV"}, {326, "UX"}, {327, "UY"}, {328, "UZ"}, {329, "VA"},
    {330, "VB"}, {331, "VC"}, {332, "VD"}, {333, "VE"}, {334, "VF"}, {335, "VG"}, {336, "VH"},
    {337, "VJ"}, {338, "VK"}, {339, "VL"}, {340, "VN"}, {341, "VP"}, {342, "VR"}, {343, "VS"},
    {344, "VT"}, {345, "VU"}, {346, "VV"}, {347, "VX"}, {348, "VY"}, {349, "VZ"}, {350, "XA"},
    {351, "XB"}, {352, "XC"}, {353, "XD"}, {354, "XE"}, {355, "XF"}, {356, "XG"}, {357, "XH"},
    {358, "XJ"}, {359, "XK"}, {360, "XL"}, {361, "XM"}, {362, "XN"}, {363, "XP"}, {364, "XQ"},
    {365, "XR"}, {366, "XS"}, {367, "XT"}, {368, "XU"}, {369, "XV"}, {370, "XX"}, {371, "XY"},
    {372, "XZ"}, {373, "YA"}, {374, "YB"}, {375, "JA"}, {376, "JB"}, {377, "JC"}, {378, "JD"},
    {379, "JE"}, {380, "YC"}, {381, "YD"}, {382, "YE"}, {383, "YF"}, {384, "YG"}, {385, "YH"},
    {386, "YJ"}, {387, "YK"}, {388, "YL"}, {389, "YN"}, {390, "YP"}, {391, "YR"}, {392, "YS"},
    {393, "YT"}, {394, "YU"}, {395, "YV"}, {396, "YX"}, {397, "YY"}, {398, "YZ"}, {399, "ZA"},
    {400, "ZB"}, {401, "ZC"}, {402, "ZD"}, {403, "ZE"}, {404, "ZF"}, {405, "ZG"}, {406, "ZH"},
    {407, "ZI"}, {408, "ZJ"}, {409, "ZK"}, {410, "ZL"}, {411, "JF"}, {412, "JG"}, {413, "JH"},
    {414, "ZN"}, {415, "ZP"}, {416, "ZR"}, {417, "ZS"}, {418, "ZT"}, {419, "ZU"}, {420, "ZV"},
    {421, "ZX"}, {422, "ZY"}, {423, "ZZ"}, {424, "JL"}, {425, "JN"}, {426, "JO"}, {427, "JP"},
    {428, "JR"}, {429, "JS"}, {430, "WA"}, {431, "WB"}, {432, "WC"}, {433, "WD"}, {434, "WE"},
    {435, "WF"}, {436, "WG"}, {437, "WH"}, {438, "WJ"}, {439, "WK"}, {440, "WL"}, {441, "WN"},
    {442, "WP"}, {443, "WR"}, {444, "WS"}, {445, "WT"}, {446, "WU"}, {447, "JJ"}, {448, "JK"},
    {449, "WV"}, {450, "WW"}, {451, "WX"}, {452, "WY"}, {453, "WZ"}, {454, "ZW"}, {455, "YW"},
    {456, "XW"}, {457, "UW"}, {458, "TW"}, {459, "SW"}, {460, "RW"}, {461, "PW"}, {462, "NW"},
    {463, "LW"}, {464, "KW"}, {465, "MZ"}, {466, "MY"}, {467, "MX"}, {468, "MV"}, {469, "MU"},
    {470, "MT"}, {471, "MS"}, {472, "JT"}, {473, "JU"}, {474, "JV"}, {475, "JW"}, {476, "JX"},
    {477, "JY"}, {478, "JZ"}, {479, "MA"}, {480, "MB"}, {481, "MC"}, {482, "MD"}, {483, "ME"},
    {484, "MF"}, {485, "MG"}, {486, "MH"}, {487, "MJ"}, {488, "MK"}, {489, "ML"}, {490, "MN"},
    {491, "MP"}, {492, "MR"}, {493, "IA"}, {494, "IB"}, {495, "IC"}, {496, "ID"}, {497, "IE"},
    {498, "IF"}, {499, "IG"}, {500, "IH"}, {501, "IJ"}, {502, "IK"}, {503, "IL"}, {504, "IN"},
    {505, "IO"}, {506, "IP"}, {507, "IR"}, {508, "IS"}, {509, "IT"}, {510, "IU"}, {511, "IV"},
    {512, "IW"}, {513, "IX"}, {514, "IY"}, {515, "IZ"}, {516, "QA"}, {517, "QB"}, {518, "QC"},
    {519, "QD"}, {520, "QE"}, {521, "QF"}, {522, "QG"}, {523, "QH"}, {524, "QJ"}, {525, "QK"},
    {526, "QL"}, {527, "QN"}, {528, "QO"}, {529, "QP"}, {530, "QR"}, {531, "QS"}, {532, "QT"},
    {533, "QU"}, {534, "QV"}, {535, "QW"}, {536, "QX"}, {537, "QY"}, {538, "QZ"}, {539, "OA"},
    {540, "OB"}, {541, "OC"}, {542, "OD"}, {543, "OE"}, {544, "OF"}, {545, "OG"}, {546, "OH"},
    {547, "OJ"}, {548, "OK"}, {549, "OL"}, {550, "ON"}, {551, "OO"}, {552, "OP"}, {553, "OR"},
    {554, "OS"}, {555, "OT"}, {556, "OU"}, {557, "OV"}, {558, "OW"}, {559, "OX"}, {560, "OY"},
    {561, "OZ"}, {562, "AD"}, {563, "AI"}, {564, "AK"}, {565, "AM"}, {566, "AW"}, {567, "AY"},
    {568, "BB"}, {569, "BI"}, {570, "BM"}, {571, "BO"}, {572, "BW"}, {573, "CC"}, {574, "CD"},
    {575, "CI"}, {576, "CM"}, {577, "CO"}, {578, "CW"}, {579, "DC"}, {580, "DM"}, {581, "DO"},
    {582, "DW"},
}};
// clang-format on

// Every entry written (a short initialiser would leave zeroed entries at the
// end): letters with digits, and the digraphs' codes 1 to 582 in order.
constexpr bool tables_are_whole() {
    // A row missing from the initialiser has '\0' as its letter, which is below 'A' and fails
    // here. The digit range also keeps '\0' out of the digits, where it would read as no digit.
    for (const LetterDigit& entry : LETTER_TABLE) {
        if (entry.letter < 'A' || entry.letter > 'Z' || entry.digit < '0' || entry.digit > '9') return false;
    }
    // The row at index 0 must hold code 1 and the row at index 581 code 582. Inserting, removing
    // or swapping rows without renumbering the ones affected therefore makes the check fail.
    for (std::size_t i = 0; i < DIGRAPH_TABLE.size(); ++i) {
        // A zeroed row fails on both counts, with code 0 and an empty digraph. The length test
        // also ensures that the two characters read when DIGRAPH_CODES is filled exist.
        if (DIGRAPH_TABLE[i].code != i + 1 || DIGRAPH_TABLE[i].digraph.size() != 2) return false;
    }
    return true;
}
// Evaluated by the compiler, so a table that breaks these rules stops the build instead of giving
// wrong numbers at run time. Adding a digraph means giving it the next code and raising the array
// size, as surplus rows do not compile.
static_assert(tables_are_whole());

// The low five bits of an ASCII letter, 1 to 26 in either case: the letter's
// place in the alphabet, counted from 1, taken with one mask.
constexpr std::size_t letter_index(char letter) noexcept {
    // 'B' (0x42) and 'b' (0x62) both give 2, and 'Z' (0x5A) gives 26. Any byte gives 0 to 31,
    // which stays inside the 32-entry indexes, but a byte that is not a letter lands on some slot
    // too: '7' (0x37) gives 23, the place of W. Callers must establish that they hold a letter
    // first.
    return static_cast<std::size_t>(static_cast<unsigned char>(letter) & 0x1F);
}

// LETTER_TABLE by letter_index; '\0' for a letter without a digit.
inline constexpr std::array<char, 32> LETTER_DIGITS = [] {
    // The braces zero every slot, and that is what marks the letters without a row; slots 0 and 27
    // to 31, which match no letter, stay '\0' as well.
    std::array<char, 32> digits{};
    // The row for B writes '1' into slot 2. If a letter were listed twice, the later row would
    // win.
    for (const LetterDigit& entry : LETTER_TABLE) digits[letter_index(entry.letter)] = entry.digit;
    return digits;
}();

// DIGRAPH_TABLE by letter_index(first) * 32 + letter_index(second), a
// shift and an or; 0 for a combination without a code.
inline constexpr std::array<std::uint16_t, 32 * 32> DIGRAPH_CODES = [] {
    // Zeroed first, so a pair without a row reads as 0. A side of 32 instead of 26 leaves some
    // slots unused, but lets the first letter be placed by a shift rather than a multiplication.
    std::array<std::uint16_t, 32 * 32> codes{};
    for (const DigraphCode& entry : DIGRAPH_TABLE) {
        // The shift binds tighter than the or, and the second index is below 32, so the two parts
        // never overlap. "BC" goes to 2 * 32 + 3 = 67 and gets code 15, while "CB" goes to 98 and
        // gets code 9: the order of the letters matters. letter_digit's single index and this
        // double one must keep using the same letter_index.
        codes[letter_index(entry.digraph[0]) << 5 | letter_index(entry.digraph[1])] = entry.code;
    }
    return codes;
}();

// The digit of an ASCII letter of either case, or '\0' if it has none.
constexpr char letter_digit(char letter) noexcept { return LETTER_DIGITS[letter_index(letter)]; }

// The code of two ASCII letters of either case, or 0 if they have none.
constexpr std::uint16_t digraph_code(char first, char second) noexcept {
    // Must form the index exactly as the fill of DIGRAPH_CODES does. 'z' and 'w' give 26 * 32 + 23
    // = 855, which holds 454, and "MM" gives 0 because it has no row. The highest index two bytes
    // can form is 1023, the last slot, so the read stays in bounds even for non-letters, though
    // its answer then means nothing.
    return DIGRAPH_CODES[letter_index(first) << 5 | letter_index(second)];
}

}  // namespace tallador
