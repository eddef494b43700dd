// Fuzz target: the two table lookups, letter_to_digit and digraph_to_code,
// checked against the tables themselves.
#include <algorithm>
#include <string>

#include "invariants.hpp"
#include "utils/plate/numeric.hpp"
#include "utils/plate/plate.hpp"
#include "utils/plate/tables.hpp"
#include "utils/text/clean.hpp"

namespace {

using namespace tallador;
using Kind = PpuError::Kind;

// Scans for an exact match, so the caller must pass the letter already uppercased. A result of
// '\0' means the table has no such letter.
char table_digit(char letter) {
    for (const LetterDigit& entry : LETTER_TABLE) {
        if (entry.letter == letter) return entry.digit;
    }
    return '\0';
}

// Returns 0 when no entry matches. That can't be mistaken for a found code, because check_digraph
// also requires every code it accepts to be at least 1.
unsigned table_code(std::string_view digraph) {
    for (const DigraphCode& entry : DIGRAPH_TABLE) {
        if (entry.digraph == digraph) return entry.code;
    }
    return 0;
}

// Checks common to both lookups' errors. The message must be well-formed UTF-8 only when the input
// is, since messages echo the input's bytes.
void check_message(std::string_view text, const PpuError& error) {
    const std::string message = error.message();
    if (fuzz::valid_utf8(text)) FUZZ_CHECK(fuzz::valid_utf8(message));
    // The length counts bytes, not characters: "ab" given as a letter must yield "Expected length
    // '1', but got '2' ('AB')."
    if (error.kind == Kind::InvalidLength) {
        FUZZ_CHECK(message == "Expected length '" + std::to_string(error.expected) + "', but got '" +
                                  std::to_string(text.size()) + "' ('" + ascii_upper_copy(text) + "').");
    }
}

void check_letter(std::string_view text) {
    const auto digit = letter_to_digit(text);
    const std::string upper = ascii_upper_copy(text);
    if (digit) {
        FUZZ_CHECK(text.size() == 1 && digit.value().size() == 1);
        // The test against '\0' matters: without it, a digit of '\0' would agree with
        // table_digit's result for a missing letter.
        FUZZ_CHECK(digit.value()[0] == table_digit(upper[0]) && digit.value()[0] != '\0');
        return;
    }
    const PpuError& error = digit.error();
    check_message(text, error);
    // Empty text is ruled out first, then any other wrong length, so the last branch can read
    // upper[0] as the single byte looked up.
    if (text.empty()) {
        FUZZ_CHECK(error.kind == Kind::EmptyLetter && error.message() == "Letter cannot be empty.");
    } else if (text.size() != 1) {
        FUZZ_CHECK(error.kind == Kind::InvalidLength && error.expected == 1 && error.found == text.size());
    } else {
        FUZZ_CHECK(error.kind == Kind::UnknownLetter && table_digit(upper[0]) == '\0');
        FUZZ_CHECK(error.message() == "Unknown letter: '" + upper + "'.");
    }
}

void check_digraph(std::string_view text) {
    const auto code = digraph_to_code(text);
    const std::string upper = ascii_upper_copy(text);
    if (code) {
        FUZZ_CHECK(text.size() == 2 && code.value().size() == 3);
        for (const char c : code.value()) FUZZ_CHECK(is_ascii_digit(c));
        // The checks above leave exactly three digits, so stoul can neither throw nor exceed 999;
        // it reads in base 10, so "012" gives 12.
        const unsigned number = std::stoul(code.value());
        FUZZ_CHECK(number >= 1 && number <= DIGRAPH_TABLE.size() && number == table_code(upper));
        return;
    }
    const PpuError& error = code.error();
    check_message(text, error);
    if (text.empty()) {
        FUZZ_CHECK(error.kind == Kind::EmptyDigraph && error.message() == "Digraph cannot be empty.");
    } else if (text.size() != 2) {
        FUZZ_CHECK(error.kind == Kind::InvalidLength && error.expected == 2 && error.found == text.size());
    } else {
        FUZZ_CHECK(error.kind == Kind::UnknownDigraph && table_code(upper) == 0);
        FUZZ_CHECK(error.message() == "Unknown digraph: '" + upper + "'.");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    check_letter(text);
    check_digraph(text);
    // Most inputs are longer than a lookup accepts: try their first bytes too.
    if (!text.empty()) {
        check_letter(text.substr(0, 1));
        // For "abcd" this tries "ab"; a one-byte text stays one byte and must give the length
        // error.
        check_digraph(text.substr(0, std::min<std::size_t>(2, text.size())));
    }
    return 0;
}
