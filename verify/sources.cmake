# The sources of the domain library (verify/src/utils), for the projects
# that build it: this one and fuzz/.  Listed, not globbed, so that a new
# file is added here on purpose.
set(TALLADOR_DOMAIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/chacha.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/chacha_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/fd_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/fork_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/line_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/plate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/plate_numeric.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/plate_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/random_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/seen_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/text_batch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/verifier.cpp)
