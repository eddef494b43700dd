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

# Code that goes into an extension module: hidden symbols, so the module
# exports only its init function and calls within it are direct.
function(tallador_hidden_symbols target)
  tallador_warnings(${target})
  if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    target_compile_options(${target} PRIVATE -fvisibility=hidden)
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
