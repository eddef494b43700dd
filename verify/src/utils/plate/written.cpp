#include "utils/plate/written.hpp"

#include <optional>

namespace tallador {
namespace {

using detail::is_removed_ascii;

// Width of the removed character (a blank or "·") that begins text[i..] if
// it is not ASCII, or 0.
std::size_t removed_width(std::string_view text, std::size_t i) noexcept {
    constexpr std::string_view kMiddleDot = "\xC2\xB7";
    static_assert(decode_at(kMiddleDot, 0).code == detail::kMiddleDot && decode_at(kMiddleDot, 0).width == 2);
    return text.substr(i, 2) == kMiddleDot ? 2 : wide_white_space_at(text, i);
}

// Calls `keep(c)` for each byte of the compact form of `text`, in order,
// until it returns false; returns whether every call returned true.
template <class Keep>
bool for_each_compact_byte(std::string_view text, Keep&& keep) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
            if (!is_removed_ascii(c) && !keep(ascii_upper(c))) return false;
            continue;
        }
        if (const std::size_t width = removed_width(text, i); width != 0) {
            i += width;
            continue;
        }
        ++i;
        if (!keep(c)) return false;
    }
    return true;
}

}  // namespace

std::string compact_plate(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for_each_compact_byte(text, [&](char c) {
        compact += c;
        return true;
    });
    return compact;
}

Outcome<std::array<char, 6>, PpuError> normalize_plate_text(std::string_view text) {
    const std::string compact = compact_plate(text);
    const std::optional<PpuFormat> format = classify_trimmed(compact);
    if (!format) return unknown_format(compact);
    return normalized_plate(compact, *format);
}

Outcome<PlateForms, PpuError> plate_text_forms(std::string_view text) {
    // The compact form has no blank at either end, so the raw forms' trim keeps it whole.
    return plate_forms(compact_plate(text));
}

bool is_valid_plate_text(std::string_view text) noexcept {
    // A plate is at most six ASCII characters: a longer compact form, or one
    // that keeps a character outside ASCII, is refused as soon as it shows.
    // The letters are tested and read in either case, so none is copied
    // upper-cased.
    std::array<char, 6> plate;
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
            if (is_removed_ascii(c)) continue;
            if (size == plate.size()) return false;
            plate[size++] = c;
            continue;
        }
        const std::size_t width = removed_width(text, i);
        if (width == 0) return false;
        i += width;
    }
    const std::string_view compact(plate.data(), size);
    const std::optional<PpuFormat> format = classify_trimmed(compact);
    // Widening a "LLLNN" plate changes its numeric form, not whether it has one.
    return format && detail::numeric_value(compact, *format) != detail::kNoNumericForm;
}

}  // namespace tallador
