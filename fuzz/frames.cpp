// Fuzz target: the RUT checks of whole arrays through the frame readers
// (utils/bulk/frames.hpp, utils/bulk/columns.hpp), the portable kernel and
// the AVX2 one where the processor has it, against is_valid_rut_text item by
// item (frame_checks.hpp).  The input is cut into texts by its first bytes;
// they become Arrow arrays and NumPy 'U' items of any width, from the bytes
// as code points or as raw 32-bit units.
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame_checks.hpp"
#include "utils/rut/written.hpp"

namespace {

using namespace tallador;

bool rut_by_call(std::string_view text) noexcept { return is_valid_rut_text(text); }

constexpr fuzz::FramedKind kRuts{TextKind::rut, rut_by_call};

}  // namespace

// Byte 0: the null pattern; byte 1: the slice offset and the 'U' width;
// then texts, each a length byte (0 to 19) and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const fuzz::FramedInput input = fuzz::framed_input(data, size);
    fuzz::check_arrow(kRuts, input.texts, input.nulls, input.offset);
    fuzz::check_ucs4(kRuts, fuzz::byte_points(input.texts, input.width), input.width);
    if (size - 2 >= 4) {
        std::vector<std::uint32_t> raw((size - 2) / 4);
        std::memcpy(raw.data(), data + 2, raw.size() * 4);
        fuzz::check_ucs4(kRuts, raw, input.width);
    }
    return 0;
}
