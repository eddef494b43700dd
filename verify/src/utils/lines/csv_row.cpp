#include "utils/lines/csv_row.hpp"

#include "utils/text/byte_search.hpp"

namespace tallador {

namespace {

constexpr std::size_t npos = std::string_view::npos;

const char* find(const char* p, const char* end, char c) noexcept { return find_byte(p, end, c); }

// Passes the field that starts at `p`, leaving `p` at the delimiter after it
// or at `end`.  False when it breaks off: `p` is then at its opening quote
// (not closed) or at the text after its closing quote.
bool skip_field(const char*& p, const char* end, char delimiter) noexcept {
    if (p == end || *p != '"') {
        p = find(p, end, delimiter);
        return true;
    }
    const char* open = p++;
    for (;;) {
        const char* quote = find(p, end, '"');
        if (quote == end) {
            p = open;
            return false;
        }
        p = quote + 1;
        if (p != end && *p == '"') {
            ++p;  // a doubled quote
            continue;
        }
        return p == end || *p == delimiter;
    }
}

// The same, and `value` the field's text.
bool next_field(const char*& p, const char* end, char delimiter, std::string& scratch, std::string_view& value) {
    const char* start = p;
    const bool quoted = p != end && *p == '"';
    if (!skip_field(p, end, delimiter)) return false;
    if (!quoted) {
        value = std::string_view(start, static_cast<std::size_t>(p - start));
        return true;
    }
    value = std::string_view(start + 1, static_cast<std::size_t>(p - start - 2));
    if (value.find('"') == npos) return true;
    scratch.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        scratch.push_back(value[i]);
        if (value[i] == '"') ++i;  // the second of a doubled quote
    }
    value = scratch;
    return true;
}

// Whether the fields after `p` (at a delimiter, or at `end`) are whole;
// when not, `p` is where the record breaks off.
bool rest_is_whole(const char*& p, const char* end, char delimiter) noexcept {
    if (find(p, end, '"') == end) return true;  // no field of the rest is quoted
    while (p != end) {
        ++p;
        if (!skip_field(p, end, delimiter)) return false;
    }
    return true;
}

Field broken(std::string_view row, const char* at) noexcept {
    Field field;
    field.read = FieldRead::malformed;
    field.at = static_cast<std::size_t>(at - row.data());
    return field;
}

// The field of a row without a quote, which is a record whose fields lie
// between the delimiters: what csv_field reads of such a row, read at once.
Field plain_field(const char* p, const char* end, std::size_t index, char delimiter) noexcept {
    for (std::size_t at = 0; at != index; ++at) {
        p = find(p, end, delimiter);
        if (p == end) return {};
        ++p;
    }
    const std::string_view value(p, static_cast<std::size_t>(find(p, end, delimiter) - p));
    return {value.empty() ? FieldRead::empty : FieldRead::found, value, value};
}

}  // namespace

Field csv_field(std::string_view row, std::size_t index, char delimiter, std::string& scratch) {
    const char* p = row.data();
    const char* end = p + row.size();
    if (find(p, end, '"') == end) return plain_field(p, end, index, delimiter);
    for (std::size_t at = 0; at != index; ++at) {
        if (!skip_field(p, end, delimiter)) return broken(row, p);
        if (p == end) return {};
        ++p;
    }
    const char* start = p;
    std::string_view value;
    if (!next_field(p, end, delimiter, scratch, value)) return broken(row, p);
    const std::string_view raw(start, static_cast<std::size_t>(p - start));
    if (!rest_is_whole(p, end, delimiter)) return broken(row, p);
    return {value.empty() ? FieldRead::empty : FieldRead::found, value, raw};
}

std::size_t csv_column_of(std::string_view header, std::string_view name, char delimiter, std::string& scratch) {
    const char* p = header.data();
    const char* end = p + header.size();
    std::size_t found = npos;
    for (std::size_t at = 0;; ++at) {
        std::string_view field;
        if (!next_field(p, end, delimiter, scratch, field)) return npos;
        if (found == npos && field == name) found = at;
        if (p == end) return found;
        ++p;
    }
}

CsvColumn csv_column(std::string_view header, const ColumnChoice& column, std::string& scratch) {
    const auto index_with = [&](char delimiter) {
        return column.name.empty() ? column.number - 1 : csv_column_of(header, column.name, delimiter, scratch);
    };
    const auto tells = [&](char delimiter) {
        if (!column.name.empty()) return index_with(delimiter) != npos;
        const FieldRead second = csv_field(header, 1, delimiter, scratch).read;
        return second == FieldRead::found || second == FieldRead::empty;
    };
    if (column.delimiter != '\0') return {column.delimiter, index_with(column.delimiter)};
    for (const char delimiter : kHeaderDelimiters) {
        if (tells(delimiter)) return {delimiter, index_with(delimiter)};
    }
    return {kHeaderDelimiters[0], index_with(kHeaderDelimiters[0])};
}

}  // namespace tallador
