// Fuzz target: the line reader of `validate`.  The first byte chooses the
// column (whole lines, a number, a name) and the size of the blocks the rest
// is fed in; the findings must not depend on the blocks, and in whole-line
// mode must be exactly the non-blank lines that are not UTF-8 or not valid.
#include <string>
#include <vector>

#include "invariants.hpp"
#include "utils/line_reader.hpp"
#include "utils/rut_text.hpp"
#include "utils/text.hpp"

namespace {

using namespace tallador;

std::vector<Finding> read_in_blocks(std::string_view input, ColumnChoice column, std::size_t block) {
    RutLineReader reader(column);
    std::vector<Finding> findings;
    std::string held;
    for (std::size_t at = 0; at < input.size() && !reader.stopped(); at += block) {
        held.append(input.substr(at, block));
        const std::size_t used = reader.read(held, false, findings);
        FUZZ_CHECK(used <= held.size());
        held.erase(0, used);
    }
    if (!reader.stopped()) reader.read(held, true, findings);
    for (const Finding& finding : findings) {
        if (finding.kind != Finding::Kind::invalid_rut) FUZZ_CHECK(!reader.describe(finding).empty());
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

// The findings of whole-line mode, from a plain split of the input.
std::vector<Finding> expected_whole_lines(std::string_view input) {
    std::vector<Finding> findings;
    if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
    std::uint64_t number = 0;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++number;
        if (!fuzz::valid_utf8(line)) {
            findings.push_back({number, Finding::Kind::not_utf8, std::string(line), utf8_error_at(line)});
        } else if (!unicode_trim(line).empty() && !is_valid_rut_text(line)) {
            findings.push_back({number, Finding::Kind::invalid_rut, std::string(line)});
        }
    }
    return findings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string_view input = fuzz::as_text(data + 1, size - 1);
    FUZZ_CHECK((utf8_error_at(input) == std::string_view::npos) == fuzz::valid_utf8(input));
    ColumnChoice column;
    if (choice % 4 == 1) column.number = choice / 4 % 4 + 1;
    if (choice % 4 == 2) column.name = "rut";
    const std::vector<Finding> whole = read_in_blocks(input, column, input.size() + 1);
    const std::size_t block = choice / 16 + 1;
    FUZZ_CHECK(same(read_in_blocks(input, column, block), whole));
    for (std::size_t i = 1; i < whole.size(); ++i) FUZZ_CHECK(whole[i - 1].line < whole[i].line);
    if (column.whole_line()) FUZZ_CHECK(same(whole, expected_whole_lines(input)));
    return 0;
}
