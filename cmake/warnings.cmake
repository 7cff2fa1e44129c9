# piclink_warnings: the warning flags for piclink's own targets, never for third-party
# headers. PICLINK_WARNINGS_AS_ERRORS makes them errors (the presets CI uses turn it on).

option(PICLINK_WARNINGS_AS_ERRORS "Treat warnings in piclink's own code as errors" OFF)
add_library(piclink_warnings INTERFACE)
if(MSVC)
  target_compile_options(piclink_warnings INTERFACE /W4
    $<$<BOOL:${PICLINK_WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(piclink_warnings INTERFACE -Wall -Wextra -Wpedantic -Wconversion
    $<$<BOOL:${PICLINK_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
