// Fuzz target: the text writer of repr() and the decimal writer.  The input
// is cut into pieces (its first bytes choose their kinds); the pieces are
// written by a TextWriter into a buffer of exactly the size that a
// ByteCounter gives for them, which AddressSanitizer guards, and the text
// must be what plain string appends give.  The first four bytes, as a
// number, are also written in decimal.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "invariants.hpp"
#include "utils/write/text_writer.hpp"

namespace {

using namespace tallador;

void check_decimal(const std::uint8_t* data, std::size_t size) {
    std::uint32_t value = 0;
    if (size != 0) std::memcpy(&value, data, size < 4 ? size : 4);
    const DecimalText text = decimal_text(value);
    FUZZ_CHECK(std::string(text.digits.data(), text.length) == std::to_string(value));
}

// Writes every piece to both sides: `out` (a TextWriter or a ByteCounter)
// and, for the TextWriter's side, the expected text.
template <class Out>
void write_pieces(Out& out, std::string* expected, std::string_view input) {
    static constexpr std::array<char, 8> kPadded{'P', 'A', 'D', 'D', 'E', 'D', '!', '!'};
    static constexpr std::array<char, 6> kPlate{'B', 'C', 'D', '0', '1', '2'};
    std::size_t at = 0;
    while (at < input.size()) {
        const auto kind = static_cast<unsigned char>(input[at++]);
        const std::size_t length = kind >> 3;  // 0 to 31
        switch (kind & 7) {
            case 0: {
                const std::string_view text = input.substr(at, length);
                at += text.size();
                out << text;
                if (expected) expected->append(text);
                break;
            }
            case 1:
                out << "', numeric='";
                if (expected) expected->append("', numeric='");
                break;
            case 2:
                out << kPlate;
                if (expected) expected->append(kPlate.data(), kPlate.size());
                break;
            case 3:
                out << Padded<8>{kPadded, length % 9};
                if (expected) expected->append(kPadded.data(), length % 9);
                break;
            default: {
                const char c = static_cast<char>(kind);
                out << c;
                if (expected) expected->push_back(c);
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_decimal(data, size);
    const std::string_view input = tallador::fuzz::as_text(data, size);
    ByteCounter counter;
    write_pieces(counter, nullptr, input);
    // Exactly the bound (at least one byte, for a valid address): any byte
    // written past it is a heap overflow.
    std::vector<char> buffer(std::max<std::size_t>(counter.count(), 1));
    TextWriter writer(buffer.data());
    std::string expected;
    write_pieces(writer, &expected, input);
    const auto written = static_cast<std::size_t>(writer.end() - buffer.data());
    FUZZ_CHECK(written <= counter.count());
    FUZZ_CHECK(std::string_view(buffer.data(), written) == expected);
    return 0;
}
