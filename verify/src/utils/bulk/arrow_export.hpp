// Columns that the process made, handed out as Arrow C arrays that own
// them: the schema of a flat nullable column of one format, and an array
// whose release frees its column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "utils/bulk/arrow_c.hpp"

namespace tallador {

inline constexpr std::int64_t kArrowNullable = 2;  // ARROW_FLAG_NULLABLE

// The schema of a nullable column of `format` ("l", "u", "U"), no children.
inline arrow::ArrowSchema flat_column_schema(const char* format) noexcept {
    return {.format = format,
            .name = "",
            .metadata = nullptr,
            .flags = kArrowNullable,
            .n_children = 0,
            .children = nullptr,
            .dictionary = nullptr,
            .release = [](arrow::ArrowSchema* schema) noexcept { schema->release = nullptr; },
            .private_data = nullptr};
}

// `column` as an array that owns it, its Buffers buffers those that
// buffers_of(column) gives, the validity bitmap first.
template <std::size_t Buffers, class Column, class BuffersOf>
arrow::ArrowArray export_column(Column column, BuffersOf buffers_of) {
    struct Exported {
        Column column;
        std::array<const void*, Buffers> buffers;
    };
    auto exported = std::make_unique<Exported>();
    exported->column = std::move(column);
    const Column& held = exported->column;
    exported->buffers = buffers_of(held);
    arrow::ArrowArray array{.length = held.length,
                            .null_count = held.null_count,
                            .offset = 0,
                            .n_buffers = static_cast<std::int64_t>(Buffers),
                            .n_children = 0,
                            .buffers = exported->buffers.data(),
                            .children = nullptr,
                            .dictionary = nullptr,
                            .release =
                                [](arrow::ArrowArray* array) noexcept {
                                    delete static_cast<Exported*>(array->private_data);
                                    array->release = nullptr;
                                },
                            .private_data = exported.get()};
    exported.release();
    return array;
}

}  // namespace tallador
