// Fuzz target: the cleaning of a text (Unicode trim, ASCII upper-casing) and
// the classification of a plate into its layouts.
#include <array>
#include <optional>
#include <string>

#include "invariants.hpp"
#include "utils/plate/plate.hpp"
#include "utils/text/clean.hpp"

namespace {

using namespace tallador;
using tallador::fuzz::as_text;

// The characters with the White_Space property, as UTF-8.
constexpr std::array<std::string_view, 25> kWhiteSpace{
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// Compares bytes, so it also works on text that is not valid UTF-8.
bool starts_with_space(std::string_view text) {
    for (const std::string_view space : kWhiteSpace) {
        if (text.starts_with(space)) return true;
    }
    return false;
}

// Each entry is ASCII or begins with a UTF-8 lead byte, so a match at the end can't start in the
// middle of a valid character.
bool ends_with_space(std::string_view text) {
    for (const std::string_view space : kWhiteSpace) {
        if (text.ends_with(space)) return true;
    }
    return false;
}

// Whether `text` is made of White_Space characters only.
bool all_space(std::string_view text) {
    // Strips one whole character per round. An empty text counts as all space, which check_trim
    // needs when nothing was cut from an end.
    while (!text.empty()) {
        std::size_t width = 0;
        for (const std::string_view space : kWhiteSpace) {
            // No entry is a prefix of another, so at most one matches and the order of the table
            // does not matter.
            if (text.starts_with(space)) width = space.size();
        }
        if (width == 0) return false;
        text.remove_prefix(width);
    }
    return true;
}

// A layout missing here would make check_classification fail for its plates, since no candidate
// would fit them.
constexpr std::array kFormats{PpuFormat::LLLNN, PpuFormat::LLLNNN, PpuFormat::LLLLNN, PpuFormat::LLNNNN};

// Whether `text` fits the layout spelled by `format`'s name, position by position.
bool fits(std::string_view text, PpuFormat format) {
    const std::string_view pattern = format_name(format);
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Any pattern character other than 'L' asks for a digit.
        const bool wanted = pattern[i] == 'L' ? is_ascii_letter(text[i]) : is_ascii_digit(text[i]);
        if (!wanted) return false;
    }
    return true;
}

void check_trim(std::string_view text, std::string_view trimmed) {
    // A view into the text, shortened at either end only, and already trimmed.
    FUZZ_CHECK(trimmed.data() >= text.data());
    // Together with the check above this proves that trimmed lies inside text, which the offsets
    // taken below depend on.
    FUZZ_CHECK(trimmed.data() + trimmed.size() <= text.data() + text.size());
    FUZZ_CHECK(unicode_trim(trimmed) == trimmed);
    FUZZ_CHECK(!starts_with_space(trimmed) && !ends_with_space(trimmed));
    const auto before = static_cast<std::size_t>(trimmed.data() - text.data());
    // For " ab" followed by U+00A0, before is 1 and the rest after trimmed is 2 bytes. Both pieces
    // must be pure white space, so trimming can't have removed anything else.
    FUZZ_CHECK(all_space(text.substr(0, before)));
    FUZZ_CHECK(all_space(text.substr(before + trimmed.size())));
    if (fuzz::valid_utf8(text)) FUZZ_CHECK(fuzz::valid_utf8(trimmed));
}

void check_cleaning(std::string_view text, std::string_view trimmed) {
    const std::string cleaned = clean_text(text);
    // Checked before the loop, which indexes trimmed by positions in cleaned.
    FUZZ_CHECK(cleaned.size() == trimmed.size());
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        const char c = trimmed[i];
        // Only a to z change: 'b' is 98 - 97 + 65 = 66, 'B'. Bytes of multi-byte characters must
        // come through as they were.
        FUZZ_CHECK(cleaned[i] == ((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c));
    }
    FUZZ_CHECK(cleaned == ascii_upper_copy(trimmed));
    FUZZ_CHECK(clean_text(cleaned) == cleaned);
    if (fuzz::valid_utf8(text)) FUZZ_CHECK(fuzz::valid_utf8(cleaned));
}

void check_classification(std::string_view text, std::string_view trimmed) {
    const std::optional<PpuFormat> format = classify_ppu(text);
    // The raw, the trimmed and the cleaned text must all give the same layout, so neither outer
    // white space nor letter case may matter.
    FUZZ_CHECK(format == classify_trimmed(trimmed));
    FUZZ_CHECK(format == classify_ppu(clean_text(text)));
    std::optional<PpuFormat> fitting;
    for (const PpuFormat candidate : kFormats) {
        if (!fits(trimmed, candidate)) continue;
        // Three layouts have six characters, but LLNNNN differs from the others at the third and
        // LLLNNN from LLLLNN at the fourth, so two can't fit one text.
        FUZZ_CHECK(!fitting);  // the layouts exclude each other
        fitting = candidate;
    }
    FUZZ_CHECK(format == fitting);
    if (format) {
        FUZZ_CHECK(trimmed.size() <= fuzz::kPlateLength);
        FUZZ_CHECK(fuzz::is_ascii(trimmed));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    // A view into the input, computed once and shared by the three checks as their reference.
    const std::string_view trimmed = unicode_trim(text);
    check_trim(text, trimmed);
    check_cleaning(text, trimmed);
    check_classification(text, trimmed);
    return 0;
}
