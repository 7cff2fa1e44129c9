# The tables of the columns a code point takes on a terminal (src/text/column_tables.hpp),
# generated into the build tree by cmake/column_tables.py on the build machine, also in a
# cross build, from the unicodedata of its Python. Sets piclink_column_tables to the
# generated source.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(piclink_column_tables ${PROJECT_BINARY_DIR}/generated/column_tables.cpp)
add_custom_command(OUTPUT ${piclink_column_tables}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/column_tables.py
    ${piclink_column_tables}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/column_tables.py ${PROJECT_SOURCE_DIR}/cmake/generated_source.py
  COMMENT "Generating the tables of terminal columns"
  VERBATIM)
