# The language settings and compiler flags of every target, in one place:
# the extension modules, the domain library, its tests, benchmarks and fuzz
# targets, and the benchmark's floor module (bench/CMakeLists.txt), which
# must be built as the extension is.  Included by each project after its
# project() call.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

# Warnings, for the compilers that take these flags.
function(tallador_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  endif()
endfunction()

# Code that goes into an extension module: hidden symbols, so that calls
# within a module are direct and tallador_module can export one name.
function(tallador_hidden_symbols target)
  tallador_warnings(${target})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # A section per function and object, so that the module's link drops what no export reaches.
  if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()

# The domain library as every project builds it (verify/sources.cmake): on
# x86-64 the AVX2 kernels (ChaCha, the RUT and plate frames) are compiled for that
# instruction set, each in a file of its own; whether they run is decided at
# run time.
set(TALLADOR_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR})
function(tallador_domain_library target)
  tallador_hidden_symbols(${target})
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    target_compile_definitions(${target} PRIVATE TALLADOR_X86_KERNELS)
    set_source_files_properties(${TALLADOR_SOURCE_ROOT}/src/utils/random/chacha_avx2.cpp
                                ${TALLADOR_SOURCE_ROOT}/src/utils/rut/frames_avx2.cpp
                                ${TALLADOR_SOURCE_ROOT}/src/utils/plate/frames_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
  endif()
endfunction()

# A target that includes Python.h.  Its include folders are plain -I ones,
# not -isystem: Debian's debug include folder (python3.14d) is a folder of
# symlinks to the release headers beside its own pyconfig.h, and g++
# resolves the links of system headers, so that Python.h would then read the
# release pyconfig.h and a debug build would count no references.
function(tallador_python_target target)
  tallador_hidden_symbols(${target})
  set_target_properties(${target} PROPERTIES NO_SYSTEM_FROM_IMPORTED ON)
endfunction()

# Sanitized builds: the fuzz targets always, every target of a project
# configured with -DTALLADOR_SANITIZE=ON (the deep checks' sanitizer stage).
set(TALLADOR_SANITIZERS address,undefined)
set(TALLADOR_SANITIZE_FLAGS -fsanitize=${TALLADOR_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
option(TALLADOR_SANITIZE "Build every target with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TALLADOR_SANITIZE)
  add_compile_options(${TALLADOR_SANITIZE_FLAGS})
  add_link_options(-fsanitize=${TALLADOR_SANITIZERS})
endif()

# The libFuzzer targets of fuzz/ (fuzz/<name>.cpp, seeds in fuzz/corpus/<name>).
set(TALLADOR_FUZZ_TARGETS clean normalize numeric lookups verifier writer written lines fd frames plate_frames blocks columns)

# An extension module: it exports its PyInit_ functions and nothing else
# (not even the weak C++ library symbols that the headers instantiate with
# default visibility), and on Linux it carries its own copy of the C++
# runtime, so that it asks no more of a user's system than its C library.
# A sanitized build keeps the shared runtime, whose operator new the
# sanitizer watches; clang then links the sanitizer's shared runtime, which
# the interpreter preloads.
option(TALLADOR_STATIC_RUNTIME "Link libstdc++ and libgcc into the extension modules" ON)
set(TALLADOR_EXPORTS ${CMAKE_BINARY_DIR}/tallador-exports.map)
file(WRITE ${TALLADOR_EXPORTS} "{ global: PyInit_*; local: *; };\n")
function(tallador_module target)
  tallador_python_target(${target})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${TALLADOR_EXPORTS}")
    # Fewer pages for dlopen to map and fix up at import (bench/README.md): unreached sections dropped.
    target_link_options(${target} PRIVATE "LINKER:--gc-sections" "LINKER:-O1")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TALLADOR_EXPORTS})
    if(TALLADOR_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_link_options(${target} PRIVATE -shared-libasan)
    elseif(TALLADOR_STATIC_RUNTIME AND NOT TALLADOR_SANITIZE)
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
endfunction()
