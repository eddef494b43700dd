// A valid RUT rewritten in one of the forms the command line's `normalize`
// writes, each made from the canonical form (canonical_of_compact):
//   canonical  123456785
//   dotted     12.345.678-5
//   hyphen     12345678-5
// A text in one of the usual layouts (written.hpp) is read as words, its
// form written with copies of fixed sizes; any other through its compact form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "utils/rut/written.hpp"

namespace tallador {

enum class RutForm : std::uint8_t { canonical, dotted, hyphen };

// The form named "canonical", "dotted" or "hyphen"; nullopt for any other name.
std::optional<RutForm> rut_form_named(std::string_view name) noexcept;

// The longest form: nine digits, two dots, the hyphen and the verifier.
inline constexpr std::size_t kMostRutFormBytes = 13;

// Appends the form of the RUT written in `text` to `out` when
// check_compact_rut accepts its compact form; otherwise leaves `out` as it
// was and returns false.  `scratch` holds the compact form.
bool append_rut_form(std::string_view text, RutForm form, std::string& scratch, std::string& out);

// The room write_rut_form and usual_rut_form_into need: the longest form,
// and the bytes of their copies of fixed sizes past it.
inline constexpr std::size_t kRutFormRoom = 32;
static_assert(kRutFormRoom >= kMostRutFormBytes + 16);

// Writes the form of `canonical` (ASCII, of two to ten characters, with 16
// bytes from its start that may be read) into `out`, which has
// kRutFormRoom bytes; returns its size.
[[gnu::always_inline]] inline std::size_t write_rut_form(std::string_view canonical, RutForm form, char* out) noexcept {
    const std::size_t digits = canonical.size() - 1;
    switch (form) {
        case RutForm::canonical: std::memcpy(out, canonical.data(), 16); return digits + 1;
        case RutForm::hyphen:
            std::memcpy(out, canonical.data(), 16);
            out[digits] = '-';
            out[digits + 1] = canonical[digits];
            return digits + 2;
        case RutForm::dotted: return format_compact_ascii_into(canonical, out);
    }
    return 0;
}

// The form of a valid RUT written in one of the usual layouts, into `out`
// (kRutFormRoom bytes), as append_rut_form writes it; 0 for any other text,
// which append_rut_form reads.  Inline and allocation-free: the fast path
// of normalize.
[[gnu::always_inline]] inline std::size_t usual_rut_form_into(std::string_view text, RutForm form, char* out) noexcept {
    char compact[kRutFormRoom];
    const UsualCompact usual = usual_compact_rut_into(text, compact);
    if (!usual.valid) return 0;
    return write_rut_form(canonical_of_compact({compact, usual.size}), form, out);
}

}  // namespace tallador
