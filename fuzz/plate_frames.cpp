// Fuzz target: the plate checks of whole arrays through the frame readers
// (utils/bulk/frames.hpp, utils/bulk/columns.hpp), the portable kernel and
// the AVX2 one where the processor has it, against is_valid_plate_text item
// by item (frame_checks.hpp).  The input is cut into texts as for the RUTs'
// target (frames.cpp); a byte from 0xF0 up stands for a character that the
// plates' frames read or leave to the plain reading (the removed ones beyond
// ASCII, look-alikes that the compact form keeps, cut sequences), so that
// mutations reach them.  The texts become Arrow arrays, and 'U' items of
// their code points (read as point frames) and of raw 32-bit units.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame_checks.hpp"
#include "utils/plate/written.hpp"
#include "utils/text/utf8.hpp"

namespace {

using namespace tallador;

bool plate_by_call(std::string_view text) noexcept { return is_valid_plate_text(text); }

constexpr fuzz::FramedKind kPlates{TextKind::plate, plate_by_call};

// clang-format off: a row for the bytes 0xF0 to 0xF7, one for 0xF8 to 0xFF
constexpr std::string_view kPieces[16] = {
    "\xC2\xB7",     "\xC2\xA0",     "\xC2\x85", "\xE2\x80\x80", "\xE3\x80\x80", "\xE2\x80\xAF",     "\xE1\x9A\x80", "\xE2\x80\x90",
    "\xCE\x87",     "\xC3\xB7",     "\xC3\xBF", "\xC4\x80",     "\xC2",         "\xE2\x80",         "\xEF\xBC\xA2", "\xF0\x9F\x98\x80",
};
// clang-format on

std::string spelled(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xF0) out += kPieces[byte - 0xF0];
        else out += c;
    }
    return out;
}

// The code points of each text (a byte that begins no character as the
// decoder reads it), `width` to an item, the rest cut.
std::vector<std::uint32_t> code_points(const std::vector<std::string_view>& texts, std::size_t width) {
    std::vector<std::uint32_t> points;
    for (const std::string_view text : texts) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < text.size() && k < width; ++k) {
            const Decoded decoded = decode_at(text, i);
            points.push_back(decoded.code);
            i += decoded.width;
        }
        points.resize(points.size() + (width - k), 0);
    }
    return points;
}

}  // namespace

// Byte 0: the null pattern; byte 1: the slice offset and the 'U' width;
// then texts, each a length byte (0 to 19) and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const fuzz::FramedInput input = fuzz::framed_input(data, size);
    std::vector<std::string> owned;
    for (const std::string_view text : input.texts) owned.push_back(spelled(text));
    const std::vector<std::string_view> texts(owned.begin(), owned.end());
    fuzz::check_arrow(kPlates, texts, input.nulls, input.offset);
    fuzz::check_ucs4(kPlates, code_points(texts, input.width), input.width);
    if (size - 2 >= 4) {
        std::vector<std::uint32_t> raw((size - 2) / 4);
        std::memcpy(raw.data(), data + 2, raw.size() * 4);
        fuzz::check_ucs4(kPlates, raw, input.width);
    }
    return 0;
}
