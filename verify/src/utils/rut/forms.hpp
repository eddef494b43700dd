// A valid RUT rewritten in one of the forms the command line's `normalize`
// writes, each made from the canonical form (canonical_of_compact):
//   canonical  123456785
//   dotted     12.345.678-5
//   hyphen     12345678-5
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace tallador
