// JSON objects, one a line, read as Python's json.loads reads a line: one
// object and nothing around it but JSON's blanks (space, tab, CR, LF);
// strings without control characters and with JSON's escapes only, a lone
// surrogate escape among them (its three bytes as "surrogatepass" writes
// them); numbers in JSON's grammar, and NaN, Infinity and -Infinity, which
// json.loads also takes; nesting as deep as the line goes.  An integer of
// more than 4300 digits is refused, as json.loads refuses it under Python's
// default int_max_str_digits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "utils/lines/column.hpp"

namespace tallador {

class JsonRowReader {
public:
    // The member of the object `row` that `column` names: the one keyed
    // column.name, the last of several as json.loads keeps it; else the
    // column.number-th key in the order of json.loads's dict, where a key
    // repeated stands where it first came, with its last value.  Found: a
    // string (unescaped, not empty), or a number written in digits alone
    // (123456785), as its text, which is str() of the int json.loads reads.
    // Empty: "" or null.  Not text: an object, an array, true, false or any
    // other number (-5, 12345678.5, 1e3, NaN), `at` where it starts.
    // `value` lives until the next call.
    Field read(std::string_view row, const ColumnChoice& column);

private:
    // The wanted member's value at `p` into `field`: the position after it, or null.
    const char* read_value(const char* p, const char* end, std::string_view row, Field& field);
    // Whether the member keyed `key` is the `number`-th, or a later one of the same key.
    bool wanted_by_number(std::string_view key, bool escaped, std::size_t number);
    bool is_new_key(std::string_view key);

    std::string value_;  // the wanted string, when it held an escape
    std::string key_;    // the current key, when it held an escape
    std::string open_;   // the objects and arrays a skipped value is within
    // For a column number: the distinct keys seen, until the wanted one is
    // known; copies of the escaped ones go to kept_, reserved to the row's
    // size, so that the views into it stay.
    std::vector<std::string_view> keys_;
    std::unordered_set<std::string_view> key_set_;  // beside keys_ once it is long
    bool hashed_ = false;
    std::string kept_;
    std::string_view target_;
    bool target_known_ = false;
};

}  // namespace tallador
