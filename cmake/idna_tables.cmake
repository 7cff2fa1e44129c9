# The Unicode tables of international host names (src/idna/tables.hpp), generated into the
# build tree by cmake/idna_tables.py on the build machine, also in a cross build: the UTS #46
# mapping table and joining types from the idna Python package's data (Debian's
# python3-idna), the other properties from the interpreter's unicodedata. Sets
# piclink_idna_tables to the generated source.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Debian's package first, whichever Python the build runs; then wherever the interpreter
# finds the package.
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import idna, os; print(os.path.dirname(idna.__file__))"
  OUTPUT_VARIABLE piclink_interpreter_idna OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
find_path(PICLINK_IDNA_DATA_DIR NAMES uts46data.py
  PATHS /usr/lib/python3/dist-packages/idna ${piclink_interpreter_idna}
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "The idna Python package's folder, whose uts46data.py and idnadata.py piclink's tables come from")
if(NOT PICLINK_IDNA_DATA_DIR)
  message(FATAL_ERROR "The idna Python package's data was not found: install python3-idna "
    "(or pip install idna), or set PICLINK_IDNA_DATA_DIR to its folder")
endif()

set(piclink_idna_tables ${PROJECT_BINARY_DIR}/generated/idna_tables.cpp)
add_custom_command(OUTPUT ${piclink_idna_tables}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/idna_tables.py
    ${PICLINK_IDNA_DATA_DIR} ${piclink_idna_tables}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/idna_tables.py ${PROJECT_SOURCE_DIR}/cmake/generated_source.py ${PICLINK_IDNA_DATA_DIR}/uts46data.py
    ${PICLINK_IDNA_DATA_DIR}/idnadata.py
  COMMENT "Generating the Unicode tables of international host names"
  VERBATIM)
