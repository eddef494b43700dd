#include "utils/bulk/transforms.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "utils/bulk/arrow_export.hpp"
#include "utils/plate/written.hpp"
#include "utils/rut/written.hpp"
#include "utils/split_work.hpp"

namespace tallador {

// ---- the forms of one text --------------------------------------------------

namespace {

// The canonical form of `text`, a view of `out` (room for text.size()
// bytes, where the compact form is made first), or nullopt.  The quick
// reading refuses most invalid texts without the message that
// check_compact_rut writes; what it accepts, check_compact_rut decides.
std::optional<std::string_view> canonical_in(std::string_view text, char* out) noexcept {
    if (!is_valid_rut_text(text)) return std::nullopt;
    const std::string_view compact = compact_rut_into(text, out);
    if (!check_compact_rut(compact)) return std::nullopt;
    return canonical_of_compact(compact);
}

constexpr Form kNone{Form::Kind::none, 0};

}  // namespace

Form canonical_rut_form(std::string_view text, char* out) noexcept {
    const std::optional<std::string_view> canonical = canonical_in(text, out);
    if (!canonical) return kNone;
    std::memmove(out, canonical->data(), canonical->size());
    return {Form::Kind::text, canonical->size()};
}

Form dotted_rut_form(std::string_view text, char* out) noexcept {
    const std::optional<std::string_view> canonical = canonical_in(text, out);
    if (!canonical) return kNone;
    std::array<char, kCanonicalRut.room> held;  // the form is written over the compact one
    std::copy(canonical->begin(), canonical->end(), held.begin());
    return {Form::Kind::text, format_compact_ascii_into({held.data(), canonical->size()}, out)};
}

Form compact_rut_form(std::string_view text, char* out) noexcept {
    const std::string_view compact = compact_rut_into(text, out);
    std::memmove(out, compact.data(), compact.size());
    const bool ascii =
        std::all_of(compact.begin(), compact.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return {ascii ? Form::Kind::text : Form::Kind::unfinished, compact.size()};
}

Form normalized_plate_form(std::string_view text, char* out) noexcept {
    if (!is_valid_plate_text(text)) return kNone;
    const auto plate = normalize_plate_text(text);  // a valid plate's compact form is short: no allocation
    if (!plate) return kNone;
    std::copy(plate.value().begin(), plate.value().end(), out);
    return {Form::Kind::text, plate.value().size()};
}

Form hyphen_rut_form(std::string_view text, char* out) noexcept {
    const std::optional<std::string_view> canonical = canonical_in(text, out);
    if (!canonical) return kNone;
    const std::size_t digits = canonical->size() - 1;
    const char verifier = canonical->back();
    std::memmove(out, canonical->data(), digits);
    out[digits] = '-';
    out[digits + 1] = verifier;
    return {Form::Kind::text, digits + 2};
}

Form rut_verifier_form(std::string_view text, char* out) noexcept {
    const std::optional<std::string_view> canonical = canonical_in(text, out);
    if (!canonical) return kNone;
    out[0] = canonical->back();
    return {Form::Kind::text, 1};
}

namespace {

// Every form of a valid plate, or nullopt: the quick test first, which
// refuses an invalid plate without building the error's message.
std::optional<PlateForms> valid_plate_forms(std::string_view text) noexcept {
    if (!is_valid_plate_text(text)) return std::nullopt;
    auto forms = plate_text_forms(text);  // a valid plate's compact form is short: no allocation
    if (!forms) return std::nullopt;
    return forms.value();
}

}  // namespace

Form plate_verifier_form(std::string_view text, char* out) noexcept {
    const std::optional<PlateForms> forms = valid_plate_forms(text);
    if (!forms) return kNone;
    out[0] = forms->verifier;
    return {Form::Kind::text, 1};
}

std::optional<std::int64_t> rut_number_of(std::string_view text, char* scratch) noexcept {
    const std::optional<std::string_view> canonical = canonical_in(text, scratch);
    if (!canonical) return std::nullopt;
    std::int64_t number = 0;
    for (const char digit : canonical->substr(0, canonical->size() - 1)) number = number * 10 + (digit - '0');
    return number;
}

std::optional<std::int64_t> plate_numeric_of(std::string_view text, char*) noexcept {
    const std::optional<PlateForms> forms = valid_plate_forms(text);
    if (!forms) return std::nullopt;
    return forms->numeric;
}

// ---- columns ----------------------------------------------------------------

Bytes::Bytes(std::size_t bytes)
    : words(std::make_unique_for_overwrite<std::uint64_t[]>((bytes + 7) / 8)), size(bytes) {}

namespace {

template <class Offset>
std::optional<std::string_view> offsets_text(const TextColumn& column, std::int64_t index) noexcept {
    const auto* offsets = reinterpret_cast<const Offset*>(column.offsets.data());
    return std::string_view(column.data.data() + offsets[index],
                            static_cast<std::size_t>(offsets[index + 1] - offsets[index]));
}

bool bit(const Bytes& bits, std::int64_t index) noexcept {
    return (static_cast<unsigned char>(bits.data()[index >> 3]) >> (index & 7) & 1) != 0;
}

}  // namespace

std::optional<std::string_view> TextColumn::item(std::int64_t index) const noexcept {
    if (!bit(validity, index)) return std::nullopt;
    return large ? offsets_text<std::int64_t>(*this, index) : offsets_text<std::int32_t>(*this, index);
}

TextSource text_source(std::span<const std::optional<std::string_view>> texts) noexcept {
    return {texts.data(),
            [](const void* items, std::size_t index) noexcept {
                return static_cast<const std::optional<std::string_view>*>(items)[index];
            },
            texts.size()};
}

TextSource object_text_source(std::span<const std::optional<std::string_view>> texts) noexcept {
    TextSource source = text_source(texts);
    source.home = ItemHome::objects;
    return source;
}

TextSource arrow_text_source(const ArrowTextItems& items) noexcept {
    return {&items,
            [](const void* source, std::size_t index) noexcept {
                const auto& arrow = *static_cast<const ArrowTextItems*>(source);
                return arrow_text_item(*arrow.array, arrow.layout, static_cast<std::int64_t>(index));
            },
            static_cast<std::size_t>(items.array->length)};
}

namespace {

// The texts of one part of the work, written one after another, grown as
// needed.
class PartTexts {
public:
    // Room for `size` more bytes at end().
    char* reserve(std::size_t size) {
        if (used_ + size > bytes_.size) {
            Bytes grown(std::max(2 * bytes_.size, used_ + size));
            std::copy_n(bytes_.data(), used_, grown.data());
            bytes_ = std::move(grown);
        }
        return bytes_.data() + used_;
    }
    void grow(std::size_t size) noexcept { used_ += size; }
    std::size_t used() const noexcept { return used_; }
    const char* data() const noexcept { return bytes_.data(); }
    // The bytes themselves, which this then no longer holds.
    Bytes take() noexcept { return std::exchange(bytes_, Bytes()); }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

// What a part made: its texts, the end of each item's text in them, its
// nulls and the items left to finish.
struct Part {
    PartTexts texts;
    std::int64_t nulls = 0;
    std::vector<std::int64_t> later;
};

// Writes rows [begin, end) into `part`, each by row(i, texts), which
// reserves its room in the part's texts and writes its form there; `ends[i]`
// is the end of row i's text among the part's, and each row's validity bit
// is written (`begin` is a multiple of 8, so the part's bytes of the bitmap
// are its own).
template <class Row>
void write_part(const Row& row, std::size_t room_each, std::size_t begin, std::size_t end, Part& part,
                std::int64_t* ends, unsigned char* validity) {
    part.texts.reserve((end - begin) * room_each);
    unsigned byte = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const Form form = row(i, part.texts);
        if (form.kind == Form::Kind::unfinished) part.later.push_back(static_cast<std::int64_t>(i));
        if (form.kind != Form::Kind::none) {
            part.texts.grow(form.size);
            byte |= 1u << (i & 7);
        } else {
            ++part.nulls;
        }
        ends[i] = static_cast<std::int64_t>(part.texts.used());
        if ((i & 7) == 7 || i + 1 == end) {
            validity[i >> 3] = static_cast<unsigned char>(byte);
            byte = 0;
        }
    }
}

// Writes the offsets of a part's rows into `column` and, unless the part's
// texts are the column's own, copies them into place.
template <class Offset>
void join_part(const Part& part, std::size_t begin, std::size_t end, std::int64_t base, const std::int64_t* ends,
               bool copy_texts, TextColumn& column) noexcept {
    auto* offsets = reinterpret_cast<Offset*>(column.offsets.data());
    for (std::size_t i = begin; i < end; ++i) offsets[i + 1] = static_cast<Offset>(base + ends[i]);
    if (copy_texts) std::copy_n(part.texts.data(), part.texts.used(), column.data.data() + base);
}

TextColumn empty_column(std::size_t count, std::size_t bytes, bool large) {
    TextColumn column;
    column.length = static_cast<std::int64_t>(count);
    column.large = large;
    column.validity = Bytes((count + 7) / 8);
    column.offsets = Bytes((count + 1) * (large ? 8 : 4));
    column.data = Bytes(bytes);
    if (large) reinterpret_cast<std::int64_t*>(column.offsets.data())[0] = 0;
    else reinterpret_cast<std::int32_t*>(column.offsets.data())[0] = 0;
    return column;
}

}  // namespace

namespace {

// The column of `count` rows, each written by row(i, texts) (see
// write_part), about `room_each` bytes a row, on at most `threads` threads
// as the rows' items lie in `home`.
template <class Row>
TextColumn write_column(std::size_t count, std::size_t room_each, const Row& row, std::optional<std::size_t> threads,
                        ItemHome home) {
    // Both passes split the items into the same parts, by number.
    const std::size_t part_total = part_count(count, threads, home);
    std::vector<Part> parts(part_total);
    const auto ends = std::make_unique_for_overwrite<std::int64_t[]>(count);
    Bytes validity((count + 7) / 8);
    split_parts(part_total, count, 8,
                [&row, room_each, &parts, &ends, &validity](std::size_t part, std::size_t begin, std::size_t end) {
                    write_part(row, room_each, begin, end, parts[part], ends.get(),
                               reinterpret_cast<unsigned char*>(validity.data()));
                });
    std::vector<std::int64_t> bases(part_total + 1);
    for (std::size_t p = 0; p < part_total; ++p)
        bases[p + 1] = bases[p] + static_cast<std::int64_t>(parts[p].texts.used());
    const bool large = bases[part_total] > std::numeric_limits<std::int32_t>::max();
    // One part's texts are the column's as they lie: no copy.
    const bool copy_texts = part_total > 1;
    TextColumn column = empty_column(count, copy_texts ? static_cast<std::size_t>(bases[part_total]) : 0, large);
    if (!copy_texts) column.data = parts[0].texts.take();
    column.validity = std::move(validity);
    split_parts(
        part_total, count, 8,
        [&parts, &bases, &ends, &column, large, copy_texts](std::size_t part, std::size_t begin, std::size_t end) {
            if (large) join_part<std::int64_t>(parts[part], begin, end, bases[part], ends.get(), copy_texts, column);
            else join_part<std::int32_t>(parts[part], begin, end, bases[part], ends.get(), copy_texts, column);
        });
    for (const Part& part : parts) {
        column.null_count += part.nulls;
        column.later.insert(column.later.end(), part.later.begin(), part.later.end());
    }
    return column;
}

}  // namespace

TextColumn transform_texts(const TextSource& source, TextTransform transform, std::optional<std::size_t> threads) {
    const auto row = [&source, transform](std::size_t i, PartTexts& texts) {
        const std::optional<std::string_view> text = source.read(source.items, i);
        if (!text) return kNone;
        char* const out = texts.reserve(std::max({transform.room, text->size(), kQuickRoom}));
        if (transform.quick != nullptr) {
            const QuickForm form = transform.quick(*text, out);
            if (form.kind == QuickForm::Kind::text) [[likely]]
                return Form{Form::Kind::text, form.size};
            if (form.kind == QuickForm::Kind::none) return kNone;
        }
        return transform.apply(*text, out);
    };
    return write_column(source.count, transform.room != 0 ? transform.room : 16, row, threads, source.home);
}

TextColumn write_forms(const FormRows& rows, std::optional<std::size_t> threads) {
    const auto row = [&rows](std::size_t i, PartTexts& texts) {
        return rows.write(rows.rows, i, texts.reserve(rows.room));
    };
    return write_column(rows.count, rows.room, row, threads, rows.home);
}

TextColumn replace_texts(const TextColumn& column, std::span<const std::pair<std::int64_t, std::string>> replacements,
                         std::optional<std::size_t> threads) {
    std::vector<std::optional<std::string_view>> texts(static_cast<std::size_t>(column.length));
    for (std::int64_t i = 0; i < column.length; ++i) texts[static_cast<std::size_t>(i)] = column.item(i);
    for (const auto& [index, text] : replacements) texts[static_cast<std::size_t>(index)] = text;
    // Every text is kept as it is: the copy is a rewriting by the identity.
    constexpr TextTransform kSame{[](std::string_view text, char* out) noexcept {
                                      std::copy(text.begin(), text.end(), out);
                                      return Form{Form::Kind::text, text.size()};
                                  },
                                  0};
    return transform_texts(text_source(texts), kSame, threads);
}

// ---- the Arrow export -------------------------------------------------------

arrow::ArrowSchema text_column_schema(const TextColumn& column) noexcept {
    return flat_column_schema(column.large ? "U" : "u");
}

arrow::ArrowArray export_text_column(TextColumn column) {
    return export_column<3>(std::move(column), [](const TextColumn& held) {
        return std::array<const void*, 3>{held.null_count != 0 ? held.validity.data() : nullptr, held.offsets.data(),
                                          held.data.data()};
    });
}

}  // namespace tallador
