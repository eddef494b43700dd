// Many texts rewritten in one pass into a new Arrow string array: the
// canonical, dotted or hyphen form of each RUT, its compact form or its
// verifier, the normalised form or the verifier of each plate; and columns
// of forms written row by row from other columns (utils/bulk/numbers.hpp).
// An item that has no such form (an invalid RUT or plate) is null, never a
// failure in the middle of a column.  A RUT written in a usual way gets its
// form from an inline quick form, the same as the plain one gives (fuzzed
// against it: fuzz/written.cpp).  The loops call
// nothing of the interpreter, so they may run with it let go; a long column
// is split among threads (split_work.hpp), each writing its items'
// texts apart, then copied into place side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/bulk/arrow_c.hpp"
#include "utils/bulk/columns.hpp"
#include "utils/rut/written.hpp"

namespace tallador {

// What an item transform made of a text: its form, of `size` bytes; no
// form (an invalid RUT or plate: the item is null); or a form that needs the
// interpreter to be finished (a compact RUT that keeps a character outside
// ASCII, which str.upper upper-cases), of `size` bytes so far.
struct Form {
    enum class Kind : std::uint8_t { text, none, unfinished };
    Kind kind;
    std::size_t size;
};

// What a quick form made of a text: its form, of `size` bytes; no form (an
// invalid RUT); or nothing decided, for a text in none of the usual ways of
// writing a RUT, which the plain form then reads.
struct QuickForm {
    enum class Kind : std::uint8_t { text, none, undecided };
    Kind kind;
    std::uint8_t size;
};

// The most bytes a quick form writes.
inline constexpr std::size_t kQuickRoom = 16;

// A rewriting of one UTF-8 text into `out`.  `room` is the most bytes a
// form takes (0: as many as its text); `out` has room for that and for the
// text's own size, so a transform may compact the text there first.
// `quick`, where there is one, gives the same form of the usual texts
// inline, by word operations, into room for kQuickRoom bytes.
struct TextTransform {
    Form (*apply)(std::string_view text, char* out) noexcept;
    std::size_t room;
    QuickForm (*quick)(std::string_view text, char* out) noexcept = nullptr;
};

// The canonical form of a RUT that check_compact_rut accepts: its compact
// form without the number's leading zeros ("012.345.678-5" -> "123456785").
Form canonical_rut_form(std::string_view text, char* out) noexcept;
// The dotted form of the canonical form: "0123456785" -> "12.345.678-5".
Form dotted_rut_form(std::string_view text, char* out) noexcept;
// The hyphen form of the canonical form: "012.345.678-5" -> "12345678-5".
Form hyphen_rut_form(std::string_view text, char* out) noexcept;
// The verifier of a valid RUT, the canonical form's last character: "6-k" -> "K".
Form rut_verifier_form(std::string_view text, char* out) noexcept;
// The compact form of any text (python-stdnum's), unfinished when it keeps
// a character outside ASCII.
Form compact_rut_form(std::string_view text, char* out) noexcept;
// The normalised six-character plate of a valid plate: "bcd-12" -> "BCD012".
Form normalized_plate_form(std::string_view text, char* out) noexcept;
// The verifier of a valid plate (the check digit of its numeric form).
Form plate_verifier_form(std::string_view text, char* out) noexcept;

// The quick forms of the RUT transforms: a text in one of the usual layouts
// (written.hpp's usual_compact_rut_into) is decided, any other is not.
namespace quick {

inline constexpr QuickForm kUndecided{QuickForm::Kind::undecided, 0};
inline constexpr QuickForm kNoForm{QuickForm::Kind::none, 0};

constexpr QuickForm text_form(std::size_t size) noexcept {
    return {QuickForm::Kind::text, static_cast<std::uint8_t>(size)};
}

[[gnu::always_inline]] inline QuickForm compact_rut(std::string_view text, char* out) noexcept {
    const UsualCompact read = usual_compact_rut_into(text, out);
    return read.size != 0 ? text_form(read.size) : kUndecided;
}

[[gnu::always_inline]] inline QuickForm canonical_rut(std::string_view text, char* out) noexcept {
    const UsualCompact read = usual_compact_rut_into(text, out);
    if (read.size == 0) return kUndecided;
    if (!read.valid) return kNoForm;
    if (out[0] != '0') [[likely]]
        return text_form(read.size);
    const std::string_view canonical = canonical_of_compact({out, read.size});  // "0720410": a zero-padded number
    std::memmove(out, canonical.data(), canonical.size());
    return text_form(canonical.size());
}

[[gnu::always_inline]] inline QuickForm dotted_rut(std::string_view text, char* out) noexcept {
    char canonical[kQuickRoom];
    const QuickForm form = canonical_rut(text, canonical);
    if (form.kind != QuickForm::Kind::text) return form;
    return text_form(format_compact_ascii_into({canonical, form.size}, out));
}

[[gnu::always_inline]] inline QuickForm hyphen_rut(std::string_view text, char* out) noexcept {
    const QuickForm form = canonical_rut(text, out);
    if (form.kind != QuickForm::Kind::text) return form;
    out[form.size] = out[form.size - 1];
    out[form.size - 1] = '-';
    return text_form(form.size + 1u);
}

[[gnu::always_inline]] inline QuickForm rut_verifier(std::string_view text, char* out) noexcept {
    char canonical[kQuickRoom];
    const QuickForm form = canonical_rut(text, canonical);
    if (form.kind != QuickForm::Kind::text) return form;
    out[0] = canonical[form.size - 1];
    return text_form(1);
}

}  // namespace quick

inline constexpr TextTransform kCanonicalRut{canonical_rut_form, 10, quick::canonical_rut};
inline constexpr TextTransform kDottedRut{dotted_rut_form, 13, quick::dotted_rut};
inline constexpr TextTransform kHyphenRut{hyphen_rut_form, 11, quick::hyphen_rut};
inline constexpr TextTransform kRutVerifier{rut_verifier_form, 1, quick::rut_verifier};
inline constexpr TextTransform kCompactRut{compact_rut_form, 0, quick::compact_rut};
inline constexpr TextTransform kNormalizedPlate{normalized_plate_form, 6};
inline constexpr TextTransform kPlateVerifier{plate_verifier_form, 1};

// What a valid text stands for as a number, or nullopt for an invalid one.
// `scratch` has room for the text's own size.
using NumberReading = std::optional<std::int64_t> (*)(std::string_view text, char* scratch) noexcept;

// The number of a valid RUT, of its canonical form: "012.345.678-5" -> 12345678.
std::optional<std::int64_t> rut_number_of(std::string_view text, char* scratch) noexcept;
// The numeric form of a valid plate, of its normalised plate: "bb-1234" -> 5681234.
std::optional<std::int64_t> plate_numeric_of(std::string_view text, char* scratch) noexcept;

// Room for `size` bytes, uninitialised, aligned for any offset type.
struct Bytes {
    std::unique_ptr<std::uint64_t[]> words;
    std::size_t size = 0;

    explicit Bytes(std::size_t bytes = 0);
    char* data() noexcept { return reinterpret_cast<char*>(words.get()); }
    const char* data() const noexcept { return reinterpret_cast<const char*>(words.get()); }
};

// An Arrow string array made here: a validity bitmap (an item's bit 1 if it
// has a text), offsets of 32 bits ("u", string) or, when the texts pass
// 2 GiB, of 64 bits ("U", large_string), and the texts.
struct TextColumn {
    std::int64_t length = 0;
    std::int64_t null_count = 0;
    bool large = false;
    Bytes validity;
    Bytes offsets;
    Bytes data;
    std::vector<std::int64_t> later;  // the items whose form is unfinished, in order

    // Item `index`: its text, or nullopt for a null.
    std::optional<std::string_view> item(std::int64_t index) const noexcept;
};

// Where the items to rewrite come from: read(items, index) gives item
// `index`, or nullopt for a null.  It must not throw and may run on any
// thread.  `home` is where the texts lie, which sets when they are split
// among threads.
struct TextSource {
    const void* items;
    std::optional<std::string_view> (*read)(const void* items, std::size_t index) noexcept;
    std::size_t count;
    ItemHome home = ItemHome::buffer;
};

// A source over `texts`, which it borrows.
TextSource text_source(std::span<const std::optional<std::string_view>> texts) noexcept;

// The same over texts that lie in the interpreter's objects (the strs of a
// list, read in place).
TextSource object_text_source(std::span<const std::optional<std::string_view>> texts) noexcept;

// An Arrow array and its layout, which a source reads.
struct ArrowTextItems {
    const arrow::ArrowArray* array;
    ArrowText layout;
};

// A source over the items of an Arrow array without a fault (see
// arrow_text_fault), which it borrows with `items`.
TextSource arrow_text_source(const ArrowTextItems& items) noexcept;

// Every item of `source` rewritten by `transform`, on at most `threads`
// threads (split_work.hpp; nullopt: automatic).
TextColumn transform_texts(const TextSource& source, TextTransform transform, std::optional<std::size_t> threads);

// Rows whose forms are written from anything: write(rows, index, out)
// writes row `index`'s form of at most `room` bytes into `out`.  It must not
// throw and may run on any thread.
struct FormRows {
    const void* rows;
    Form (*write)(const void* rows, std::size_t index, char* out) noexcept;
    std::size_t count;
    std::size_t room;
    ItemHome home = ItemHome::buffer;  // where what the rows are written from lies
};

// The forms of every row of `rows`, on at most `threads` threads.
TextColumn write_forms(const FormRows& rows, std::optional<std::size_t> threads);

// `column` with the texts of the items in `replacements` (indices in
// increasing order) replaced: the frame's finish of its `later` items,
// on at most `threads` threads.
TextColumn replace_texts(const TextColumn& column, std::span<const std::pair<std::int64_t, std::string>> replacements,
                         std::optional<std::size_t> threads);

// The Arrow structs of `column`, which they then own: the array's release
// frees its buffers, and the schema ("u" or "U", nullable) holds nothing.
arrow::ArrowSchema text_column_schema(const TextColumn& column) noexcept;
arrow::ArrowArray export_text_column(TextColumn column);

}  // namespace tallador
