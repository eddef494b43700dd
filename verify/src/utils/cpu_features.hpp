// What the processor offers the kernels that are chosen at run time.
#pragma once

namespace tallador {

// Whether AVX2 kernels may run here: false where none are built (not x86-64).
bool cpu_has_avx2() noexcept;

}  // namespace tallador
