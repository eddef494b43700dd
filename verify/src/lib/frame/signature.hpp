// doc<Spec, "...">(): an entry's __doc__, its text signature built from its
// ArgumentSpec at compile time, so that each signature is written once:
//
//   doc<kGenerate, "">()  ->  "generate(n, min, max, seed=None)\n--\n\n"
//
// The text may come in parts, joined as they are: doc<kSpec, kWhat, kOfAList>().
// The interpreter reads the line before "\n--\n\n" as __text_signature__.
// A constructor ("__new__") shows its class's name, a method its self.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "lib/frame/arguments.hpp"

namespace tallador::py {

// A string literal as a template argument.
template <std::size_t N>
struct Literal {
    char text[N];
    constexpr Literal(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    constexpr std::string_view view() const noexcept { return {text, N - 1}; }
};

// Appends the text signature of `spec` through `put`, one string_view at a time.
template <class Put>
constexpr void put_signature(const ArgumentSpec& spec, Put&& put) {
    const bool constructor = spec.function == "__new__";
    put(constructor ? spec.owner : spec.function);
    // A method's self is "$self", which inspect drops from a bound method.
    put(!spec.owner.empty() && !constructor ? "($self, " : "(");
    for (std::size_t i = 0; i < spec.count(); ++i) {
        if (i > 0) put(", ");
        put(spec.parameters[i]);
        if (i >= spec.required) {
            put("=");
            put(spec.defaults[i].empty() ? std::string_view("None") : spec.defaults[i]);
        }
    }
    put(")\n--\n\n");
}

constexpr std::size_t signature_length(const ArgumentSpec& spec) {
    std::size_t length = 0;
    put_signature(spec, [&length](std::string_view part) { length += part.size(); });
    return length;
}

template <const ArgumentSpec& Spec, Literal... Doc>
inline constexpr auto kDoc = [] {
    std::array<char, signature_length(Spec) + (Doc.view().size() + ... + 0) + 1> text{};
    std::size_t at = 0;
    const auto put = [&text, &at](std::string_view part) {
        for (const char c : part) text[at++] = c;
    };
    put_signature(Spec, put);
    (put(Doc.view()), ...);
    return text;
}();

// The doc of `Spec`: its signature, then the parts of `Doc` one after another.
template <const ArgumentSpec& Spec, Literal... Doc>
constexpr const char* doc() noexcept {
    return kDoc<Spec, Doc...>.data();
}

}  // namespace tallador::py
