# The sources of the domain library (verify/src/utils), for the projects
# that build it: this one and fuzz/.  Listed, not globbed, so that a new
# file is added here on purpose.
set(TALLADOR_DOMAIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/cpus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/cpu_features.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/random/chacha.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/random/chacha_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/write/fd_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/write/line_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/random/fork_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut/generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/lines/line_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/lines/rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/lines/csv_row.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/lines/json_row.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/lines/finding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/lines/fd_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/lines/block_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/plate/plate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/plate/numeric.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/plate/written.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/random/random_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/write/rut_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut/written.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut/frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut/frames_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut/forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/lines/normalizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut/seen_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/random/distinct_draws.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/text/clean.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/bulk/columns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/bulk/numpy_strings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/bulk/transforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/text/utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils/rut/verifier.cpp)
