// The dispatch of the frame readings: each kind's readings by each kernel
// in a table, and the choice of a table for a reader.
#include "utils/bulk/frames.hpp"

#include <array>
#include <iterator>

#include "utils/cpu_features.hpp"
#include "utils/plate/frames.hpp"
#include "utils/rut/frames.hpp"

namespace tallador {

namespace {

using BlockCheck = FrameAnswers (*)(const FrameBlock& block) noexcept;

// A portable kernel's readings in place: the items framed into a block
// where they lie, then checked as a gathered block.
template <BlockCheck Check>
FrameAnswers ucs4_by_block(const std::uint32_t* items, std::size_t width) noexcept {
    FrameBlock block;
    frame_ucs4_block(items, width, block);
    return Check(block);
}

template <BlockCheck Check, class Offset>
FrameAnswers offsets_by_block(const char* data, const Offset* offsets) noexcept {
    FrameBlock block;
    return frame_offsets_block(data, offsets, block) ? Check(block) : FrameAnswers{0, 0};
}

template <BlockCheck Check>
FrameAnswers views_by_block(const unsigned char* views) noexcept {
    FrameBlock block;
    frame_views_block(views, block);
    return Check(block);
}

// The same for a kind whose UCS-4 items are read as point frames.
template <BlockCheck Check>
FrameAnswers ucs4_points_by_block(const std::uint32_t* items, std::size_t width) noexcept {
    FrameBlock block;
    frame_ucs4_point_block(items, width, block);
    return Check(block);
}

template <BlockCheck Check, FrameAnswers (*Ucs4)(const std::uint32_t*, std::size_t) noexcept = ucs4_by_block<Check>>
constexpr FrameReadings kPortableReadings{Check, Ucs4, offsets_by_block<Check, std::int32_t>,
                                          offsets_by_block<Check, std::int64_t>, views_by_block<Check>};

constexpr FrameReadings kRutPortable = kPortableReadings<check_rut_frames_portable>;
constexpr FrameReadings kPlatePortable =
    kPortableReadings<check_plate_frames_portable, ucs4_points_by_block<check_plate_points_portable>>;

// The AVX2 readings, where they are built.
#if defined(TALLADOR_X86_KERNELS)
constexpr FrameReadings kRutAvx2Readings{check_rut_frames_avx2, check_rut_ucs4_avx2, check_rut_offsets_avx2,
                                         check_rut_offsets_avx2, check_rut_views_avx2};
constexpr const FrameReadings* kRutAvx2 = &kRutAvx2Readings;
constexpr FrameReadings kPlateAvx2Readings{check_plate_frames_avx2, check_plate_ucs4_avx2, check_plate_offsets_avx2,
                                           check_plate_offsets_avx2, check_plate_views_avx2};
constexpr const FrameReadings* kPlateAvx2 = &kPlateAvx2Readings;
#else
constexpr const FrameReadings* kRutAvx2 = nullptr;
constexpr const FrameReadings* kPlateAvx2 = nullptr;
#endif

// The readings of a kernel that is not available decide nothing.
constexpr FrameReadings kNoReadings{
    [](const FrameBlock&) noexcept { return FrameAnswers{0, 0}; },
    [](const std::uint32_t*, std::size_t) noexcept { return FrameAnswers{0, 0}; },
    [](const char*, const std::int32_t*) noexcept { return FrameAnswers{0, 0}; },
    [](const char*, const std::int64_t*) noexcept { return FrameAnswers{0, 0}; },
    [](const unsigned char*) noexcept { return FrameAnswers{0, 0}; },
};

// The readings that `kernel` has of `kind` where it is built, else null.
// Switches without a default, so that -Wswitch names a kind or a kernel
// left out.
constexpr const FrameReadings* built_readings(TextKind kind, FrameKernel kernel) noexcept {
    switch (kind) {
        case TextKind::rut:
            switch (kernel) {
                case FrameKernel::Portable: return &kRutPortable;
                case FrameKernel::Avx2: return kRutAvx2;
            }
            return nullptr;
        case TextKind::plate:
            switch (kernel) {
                case FrameKernel::Portable: return &kPlatePortable;
                case FrameKernel::Avx2: return kPlateAvx2;
            }
            return nullptr;
    }
    return nullptr;
}

// A kind has frame kernels, as the callers are built for, just when it has the portable one.
static_assert([] {
    for (const TextKind kind : kTextKinds) {
        if (has_frame_kernels(kind) != (built_readings(kind, FrameKernel::Portable) != nullptr)) return false;
    }
    return true;
}());

bool kernel_runs_here(FrameKernel kernel) noexcept {
    switch (kernel) {
        case FrameKernel::Portable: return true;
        case FrameKernel::Avx2: return cpu_has_avx2();
    }
    return false;
}

// The kernels, the widest first.
constexpr FrameKernel kKernelsWidestFirst[] = {FrameKernel::Avx2, FrameKernel::Portable};

}  // namespace

bool frame_kernel_available(TextKind kind, FrameKernel kernel) noexcept {
    return built_readings(kind, kernel) != nullptr && kernel_runs_here(kernel);
}

FrameReader::FrameReader(TextKind kind, FrameKernel kernel) noexcept
    : kind_(kind), readings_(frame_kernel_available(kind, kernel) ? built_readings(kind, kernel) : &kNoReadings) {}

// Found once a kind: the call of every bulk reading asks.
std::optional<FrameReader> widest_frame_reader(TextKind kind) noexcept {
    static const auto widest = [] {
        std::array<std::optional<FrameReader>, std::size(kTextKinds)> readers;
        for (const TextKind each : kTextKinds) {
            const auto at = static_cast<std::size_t>(each);
            for (const FrameKernel kernel : kKernelsWidestFirst) {
                if (!readers[at] && frame_kernel_available(each, kernel)) readers[at] = FrameReader(each, kernel);
            }
        }
        return readers;
    }();
    return widest[static_cast<std::size_t>(kind)];
}

}  // namespace tallador
