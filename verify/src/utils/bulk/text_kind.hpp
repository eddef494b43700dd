// The kinds of text that the bulk readings check, the RUT check and the
// plate check.  A bulk reading is told a kind, not handed a function: its
// loops are then compiled for the kind's plain reading, and the kind's frame
// kernels (frames.hpp) serve it where it has them.  Any other function of
// one text (a test's stand-in) is named as such, and called once a text.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "utils/plate/written.hpp"
#include "utils/rut/written.hpp"

namespace tallador {

enum class TextKind { rut, plate };
inline constexpr TextKind kTextKinds[] = {TextKind::rut, TextKind::plate};  // each kind, numbered from 0
static_assert([] {
    for (std::size_t at = 0; at < std::size(kTextKinds); ++at) {
        if (static_cast<std::size_t>(kTextKinds[at]) != at) return false;
    }
    return true;
}());

// A kind's plain reading of one text, the reference that its frame kernels
// answer as.
template <TextKind Kind>
[[gnu::always_inline]] inline bool is_valid_text(std::string_view text) noexcept {
    static_assert(Kind == TextKind::rut || Kind == TextKind::plate);
    if constexpr (Kind == TextKind::rut) {
        return is_valid_rut_text(text);
    } else {
        return is_valid_plate_text(text);
    }
}

// The readings that a TextCheck hands on, each with the kind it reads: a
// kind's own, and any function's, which reads no kind.
template <TextKind Kind>
struct KindReading {
    static constexpr std::optional<TextKind> kind = Kind;
    [[gnu::always_inline]] bool operator()(std::string_view text) const noexcept { return is_valid_text<Kind>(text); }
};

using TextReading = bool (*)(std::string_view) noexcept;

struct AnyReading {
    static constexpr std::optional<TextKind> kind = std::nullopt;
    TextReading reading;
    bool operator()(std::string_view text) const noexcept { return reading(text); }
};

// visit(KindReading<Kind>{}) for the kind given: the one switch from a kind
// named at run time to the code built for it.
template <class Visit>
decltype(auto) visit_kind(TextKind kind, Visit&& visit) {
    switch (kind) {
        case TextKind::rut: return visit(KindReading<TextKind::rut>{});
        case TextKind::plate: break;
    }
    return visit(KindReading<TextKind::plate>{});
}

// What a bulk reading checks each text with: a kind, or any other reading,
// which must be named (explicit), so that none stands in for a kind unseen.
class TextCheck {
public:
    constexpr TextCheck(TextKind kind) noexcept : kind_(kind) {}
    constexpr explicit TextCheck(TextReading reading) noexcept : reading_(reading) {}

    // visit(reading) with this check's reading (visit_kind for a kind).
    template <class Visit>
    decltype(auto) visit(Visit&& visit) const {
        return kind_ ? visit_kind(*kind_, visit) : visit(AnyReading{reading_});
    }

private:
    std::optional<TextKind> kind_;
    TextReading reading_ = nullptr;
};

}  // namespace tallador
