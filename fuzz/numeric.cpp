// Fuzz target: the numeric form of a plate, checked against the digit string
// built from the two public lookups, and the reading of a digit string.
#include <charconv>
#include <optional>
#include <string>

#include "invariants.hpp"
#include "utils/plate/numeric.hpp"
#include "utils/plate/plate.hpp"
#include "utils/text/clean.hpp"

namespace {

using namespace tallador;
using Kind = PpuError::Kind;

// The highest numeric form of any plate: digraph code 582, then 9999.
constexpr std::uint32_t kHighestNumeric = 5829999;

// The digit string of a cleaned plate of layout `format`, or the error of
// the first lookup that fails.
Outcome<std::string, PpuError> digit_string(const std::string& plate, PpuFormat format) {
    std::string digits;
    std::size_t position = 0;
    if (format == PpuFormat::LLNNNN) {
        auto code = digraph_to_code(plate.substr(0, 2));
        if (!code) return std::move(code).error();
        digits = code.value();
        position = 2;
    }
    for (; position < plate.size(); ++position) {
        if (is_ascii_digit(plate[position])) {
            digits += plate[position];
            continue;
        }
        auto digit = letter_to_digit(plate.substr(position, 1));
        if (!digit) return std::move(digit).error();
        digits += digit.value();
    }
    return digits;
}

void check_numeric(std::string_view text) {
    const auto numeric = ppu_to_numeric(text);
    const std::string cleaned = clean_text(text);
    const std::optional<PpuFormat> format = classify_ppu(text);
    if (!format) {
        FUZZ_CHECK(!numeric && numeric.error().kind == Kind::UnknownFormat && numeric.error().text == cleaned);
        return;
    }
    FUZZ_CHECK(cleaned.size() <= fuzz::kPlateLength);
    const auto digits = digit_string(cleaned, *format);
    if (!digits) {
        FUZZ_CHECK(!numeric);
        const Kind kind = numeric.error().kind;
        FUZZ_CHECK(kind == Kind::UnknownLetter || kind == Kind::UnknownDigraph);
        FUZZ_CHECK(kind == digits.error().kind && numeric.error().message() == digits.error().message());
        FUZZ_CHECK(fuzz::valid_utf8(numeric.error().message()));
        return;
    }
    FUZZ_CHECK(numeric.ok());
    const auto read = read_decimal_u32(digits.value());
    FUZZ_CHECK(read.ok() && read.value() == numeric.value());
    FUZZ_CHECK(numeric.value() <= kHighestNumeric);
}

// A digit string reads when it is not empty, holds digits only and fits in
// 32 bits; otherwise the error names the first of these that fails.
void check_reading(std::string_view text) {
    const auto read = read_decimal_u32(text);
    std::size_t digits = 0;
    while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
    std::uint32_t value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + digits, value);
    const bool prefix_too_large = status == std::errc::result_out_of_range;
    if (read) {
        FUZZ_CHECK(!text.empty() && digits == text.size() && status == std::errc() && end == text.data() + digits);
        FUZZ_CHECK(read.value() == value);
        return;
    }
    FUZZ_CHECK(read.error().kind == Kind::ParsingError);
    const std::string message = read.error().message();
    if (text.empty()) {
        FUZZ_CHECK(message == "Unexpected parsing error: cannot parse integer from empty string");
    } else if (prefix_too_large) {
        FUZZ_CHECK(message == "Unexpected parsing error: number too large to fit in target type");
    } else {
        FUZZ_CHECK(digits < text.size());
        FUZZ_CHECK(message == "Unexpected parsing error: invalid digit found in string");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    check_numeric(text);
    check_reading(text);
    return 0;
}
