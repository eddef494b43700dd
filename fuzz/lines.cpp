// Fuzz target: the line readers of the command line.  The first byte chooses
// the reader (whole lines checked as RUTs, a column number, a column name, or
// every line as text) and the size of the blocks the rest is fed in; the
// second chooses the bound on a line's length and the CSV delimiter.  The
// findings must not depend on the blocks, the rest a reader holds must stay
// within its bound, and with whole lines the findings must be exactly those
// of a plain split: blank lines (nothing but str.isspace() characters)
// skipped, longer ones too long.  normalize's loop, over the same column,
// must report what RutLineReader reports (the plain reading of rows against
// the reader's fast path), write the same bytes whatever the blocks, as many
// lines as it was given, and leave its own output as it is when given it
// again (unless a rewritten line outgrew the bound); in every form, its fast
// path must write and report exactly what the plain rewriting of every line
// does, whatever the blocks.  The check of a whole block's UTF-8 must find
// the first bad byte that the check of a line finds.
#include <algorithm>
#include <string>
#include <vector>

#include "invariants.hpp"
#include "utils/lines/line_reader.hpp"
#include "utils/lines/normalizer.hpp"
#include "utils/rut/written.hpp"
#include "utils/text/blanks.hpp"

namespace {

using namespace tallador;

// Whether the reader can read no more (a CSV header without the column).
template <class Reader>
bool stopped(const Reader& reader) {
    if constexpr (requires { reader.stopped(); }) {
        return reader.stopped();
    } else {
        return false;
    }
}

template <class Reader>
std::vector<Finding> read_in_blocks(Reader reader, std::string_view input, std::size_t block) {
    std::vector<Finding> findings;
    std::string held;
    for (std::size_t at = 0; at < input.size() && !stopped(reader); at += block) {
        held.append(input.substr(at, block));
        const std::size_t used = reader.read(held, false, findings);
        FUZZ_CHECK(used <= held.size());
        held.erase(0, used);
        FUZZ_CHECK(stopped(reader) || held.size() <= reader.max_line() + 1);
    }
    if (!stopped(reader)) reader.read(held, true, findings);
    for (const Finding& finding : findings) {
        const bool taken = finding.kind == Finding::Kind::invalid_rut || finding.kind == Finding::Kind::text;
        if (!taken) FUZZ_CHECK(!reader.describe(finding).empty());
    }
    return findings;
}

bool same(const std::vector<Finding>& a, const std::vector<Finding>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].line != b[i].line || a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].at != b[i].at) {
            return false;
        }
    }
    return true;
}

// Whether the well-formed UTF-8 `line` is made of str.isspace() characters only.
bool blank_by_code_points(std::string_view line) noexcept {
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        if (!is_blank(code)) return false;
        i += length;
    }
    return true;
}

// The findings of whole lines, from a plain split of the input: every
// non-blank line handed on by `take`, or as not UTF-8 or too long.
template <class Take>
std::vector<Finding> expected_whole_lines(std::string_view input, std::size_t bound, Take take) {
    std::vector<Finding> findings;
    if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
    const std::size_t echoed = std::min(kEchoCharacters, bound / 4);
    std::uint64_t number = 0;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++number;
        const bool utf8 = fuzz::valid_utf8(line);
        if (utf8 && blank_by_code_points(line)) continue;
        if (line.size() > bound) {
            const std::string echo = std::string(leading_characters(line, echoed)) + "...";
            findings.push_back({number, Finding::Kind::too_long, echo});
        } else if (!utf8) {
            findings.push_back({number, Finding::Kind::not_utf8, std::string(line), utf8_error_at(line)});
        } else {
            take(number, line, findings);
        }
    }
    return findings;
}

template <class Reader, class Take>
void check(const Reader& reader, std::string_view input, std::size_t block, bool whole, Take take) {
    const std::vector<Finding> at_once = read_in_blocks(reader, input, input.size() + 1);
    FUZZ_CHECK(same(read_in_blocks(reader, input, block), at_once));
    for (std::size_t i = 1; i < at_once.size(); ++i) FUZZ_CHECK(at_once[i - 1].line < at_once[i].line);
    if (whole) FUZZ_CHECK(same(at_once, expected_whole_lines(input, reader.max_line(), take)));
}

// The output of a normalizer fed `input` in blocks of `block` bytes, and its findings.
std::string normalize_in_blocks(RutLineNormalizer normalizer, std::string_view input, std::size_t block,
                                std::vector<Finding>& findings) {
    std::string out;
    std::string held;
    for (std::size_t at = 0; at < input.size() && !normalizer.stopped(); at += block) {
        held.append(input.substr(at, block));
        held.erase(0, normalizer.read(held, false, findings, out));
        FUZZ_CHECK(normalizer.stopped() || held.size() <= normalizer.max_line() + 1);
    }
    if (!normalizer.stopped()) normalizer.read(held, true, findings, out);
    return out;
}

// How many lines of `text` are longer than `bound`, without their ends.
std::size_t lines_beyond(std::string_view text, std::size_t bound) {
    std::size_t count = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        count += line.size() > bound;
    }
    return count;
}

// The fast path against the plain rewriting of every line, in `form`.
void check_fast_path(ColumnChoice column, RutForm form, std::size_t bound, std::string_view input, std::size_t block) {
    std::vector<Finding> plain;
    const std::string expected = normalize_in_blocks(RutLineNormalizer(column, form, bound, NormalizerPath::plain),
                                                     input, input.size() + 1, plain);
    for (const std::size_t size : {input.size() + 1, block}) {
        std::vector<Finding> fast;
        FUZZ_CHECK(normalize_in_blocks(RutLineNormalizer(column, form, bound), input, size, fast) == expected);
        FUZZ_CHECK(same(fast, plain));
    }
}

void check_normalizer(ColumnChoice column, std::size_t bound, std::string_view input, std::size_t block,
                      const std::vector<Finding>& read) {
    for (const RutForm form : {RutForm::canonical, RutForm::dotted, RutForm::hyphen}) {
        check_fast_path(column, form, bound, input, block);
        if (column.whole_line()) continue;
        for (const char delimiter : {'.', '-'}) {  // delimiters that a form may hold, and the fast path then leaves
            ColumnChoice by(column);
            by.delimiter = delimiter;
            check_fast_path(by, form, bound, input, block);
        }
    }
    std::vector<Finding> at_once;
    const std::string out =
        normalize_in_blocks(RutLineNormalizer(column, RutForm::canonical, bound), input, input.size() + 1, at_once);
    FUZZ_CHECK(same(at_once, read));
    std::vector<Finding> in_blocks;
    FUZZ_CHECK(normalize_in_blocks(RutLineNormalizer(column, RutForm::canonical, bound), input, block, in_blocks) ==
               out);
    FUZZ_CHECK(same(in_blocks, read));
    if (!at_once.empty() && at_once.back().kind == Finding::Kind::no_header_column) return;
    FUZZ_CHECK(std::count(out.begin(), out.end(), '\n') == std::count(input.begin(), input.end(), '\n'));
    // A rewritten line may outgrow the bound (a JSON number becomes a string), and is then too long to be read again.
    if (lines_beyond(out, bound) != lines_beyond(input, bound)) return;
    std::vector<Finding> again;
    FUZZ_CHECK(normalize_in_blocks(RutLineNormalizer(column, RutForm::canonical, bound), out, block, again) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0];
    const std::size_t bound = data[1] >= 128 ? kMaxLineBytes : data[1] % 64 + 1;
    const std::string_view input = fuzz::as_text(data + 2, size - 2);
    FUZZ_CHECK((utf8_error_at(input) == std::string_view::npos) == fuzz::valid_utf8(input));
    FUZZ_CHECK(utf8_block_error_at(input) == utf8_error_at(input));
    const std::size_t block = choice / 16 + 1;
    if (choice % 4 == 3) {
        check(TextLineReader(bound), input, block, true, [](std::uint64_t number, std::string_view line, auto& out) {
            out.push_back({number, Finding::Kind::text, std::string(line)});
        });
        return 0;
    }
    ColumnChoice column;
    if (choice % 4 == 1) column.number = choice / 4 % 4 + 1;
    if (choice % 4 == 2) column.name = "rut";
    column.delimiter = fuzz::kDelimiters[data[1] >> 5 & 3];
    check(RutLineReader(column, bound), input, block, column.whole_line(),
          [](std::uint64_t number, std::string_view line, auto& out) {
              if (!is_valid_rut_text(line)) out.push_back({number, Finding::Kind::invalid_rut, std::string(line)});
          });
    check_normalizer(column, bound, input, block,
                     read_in_blocks(RutLineReader(column, bound), input, input.size() + 1));
    return 0;
}
