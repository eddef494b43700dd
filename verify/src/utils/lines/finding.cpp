/*
 * Puts a finding into words, with one switch over its kind and helpers for the parts that vary:
 * the column's name or number, the JSON value found, and where a CSV row breaks off. What `at`
 * points to depends on the kind, so each case reads it in its own way.
 */
#include "utils/lines/finding.hpp"

#include <algorithm>
#include <string_view>

#include "utils/text/utf8.hpp"

namespace tallador {

namespace {

// How many characters of a number a reason shows.
constexpr std::size_t kNumberShown = 40;

std::string column_words(const ColumnChoice& column, bool json) {
    if (!column.name.empty()) return (json ? "key '" : "column '") + std::string(column.name) + "'";
    return (json ? "member " : "column ") + std::to_string(column.number);
}

// What a member holds that is no RUT, from the start of its value.
std::string held(std::string_view value) {
    switch (value.empty() ? '\0' : value.front()) {
        case '{': return "an object, not a RUT";
        case '[': return "an array, not a RUT";
        case 't': return "true, not a RUT";
        case 'f': return "false, not a RUT";
        default: {
            // JsonRowReader reports strings and null as other outcomes, so a number, NaN or
            // Infinity is left here. It runs to the first comma, brace or blank: a value starting
            // at "-5, " shows as "-5".
            const std::string_view number = value.substr(0, value.find_first_of(",} \t\r\n"));
            const std::string_view shown = leading_characters(number, kNumberShown);
            return std::string(shown) + (shown.size() < number.size() ? "..." : "") +
                   ", a number not written in digits alone";
        }
    }
}

std::string malformed_words(const Finding& finding, bool json) {
    if (json) return "the line is not a JSON object";
    // An unclosed field leaves `at` on its opening quote, as 2 in a,"b does. Text after a closing
    // quote cannot start with a quote, which would have made a doubled one: in "a"b `at` is 3, the
    // b.
    const bool unclosed = finding.at < finding.text.size() && finding.text[finding.at] == '"';
    return unclosed ? "the row is not a CSV record: a quoted field is not closed on its line"
                    : "the row is not a CSV record: text follows the closing quote of a field";
}

}  // namespace

std::string describe_finding(const Finding& finding, const ColumnChoice& column, bool json, std::size_t max_line) {
    switch (finding.kind) {
        case Finding::Kind::invalid_rut:
        case Finding::Kind::text: return {};
        case Finding::Kind::not_utf8: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // Unsigned, since a negative char would index kHex out of range: 0xE9 gives kHex[14]
            // and kHex[9], "E9". The column reported counts bytes, not characters.
            const auto byte = static_cast<unsigned char>(finding.text[finding.at]);
            return std::string("the line is not UTF-8: byte 0x") + kHex[byte >> 4] + kHex[byte & 15] + " at column " +
                   std::to_string(finding.at + 1) + " does not decode";
        }
        case Finding::Kind::too_long: return "the line is too long: more than " + std::to_string(max_line) + " bytes";
        case Finding::Kind::no_field:
            return (json ? "the object has no " : "the row has no ") + column_words(column, json);
        case Finding::Kind::missing_value: return "missing value";
        case Finding::Kind::malformed: return malformed_words(finding, json);
        case Finding::Kind::not_text:
            // substr throws when its start is past the end, hence the bound on `at`.
            return "the " + column_words(column, true) + " holds " +
                   held(std::string_view(finding.text).substr(std::min(finding.at, finding.text.size())));
        case Finding::Kind::no_header_column: return "the header does not name the " + column_words(column, false);
    }
    return {};
}

}  // namespace tallador
