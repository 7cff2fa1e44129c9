# piclink_sanitizers: AddressSanitizer and UndefinedBehaviorSanitizer for every target that
# links it, when PICLINK_SANITIZE is on; nothing otherwise. With PICLINK_FUZZ, the code
# under test is also instrumented for libFuzzer's coverage (the fuzz targets add the
# fuzzer's own main).

option(PICLINK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PICLINK_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
add_library(piclink_sanitizers INTERFACE)
if(PICLINK_SANITIZE OR PICLINK_FUZZ)
  target_compile_options(piclink_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
    $<$<BOOL:${PICLINK_FUZZ}>:-fsanitize=fuzzer-no-link>)
  target_link_options(piclink_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
