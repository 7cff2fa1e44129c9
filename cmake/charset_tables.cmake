# The indexes of the reply decoders (src/charset/tables.hpp), generated into the build tree
# by cmake/charset_tables.py on the build machine, also in a cross build, from the codecs of
# its Python. Sets piclink_charset_tables to the generated source.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(piclink_charset_tables ${PROJECT_BINARY_DIR}/generated/charset_tables.cpp)
add_custom_command(OUTPUT ${piclink_charset_tables}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/charset_tables.py
    ${piclink_charset_tables}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/charset_tables.py
  COMMENT "Generating the indexes of the reply decoders"
  VERBATIM)
