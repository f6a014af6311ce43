# The sample screens (demo/1.ans, 2.ans ... up to the first missing number) as
# bytes in a source file, so that `KALMO --init` can make a door folder wherever
# the program runs. Rewritten only when a screen changes.
function(kalmo_sample_screens out)
  set(arrays "")
  set(table "")
  set(n 1)
  while(EXISTS ${CMAKE_SOURCE_DIR}/demo/${n}.ans)
    set(file ${CMAKE_SOURCE_DIR}/demo/${n}.ans)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    file(SIZE ${file} size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const uint8_t Screen${n}[] = {${bytes}};\n")
    string(APPEND table "    {Screen${n}, ${size}},\n")
    math(EXPR n "${n} + 1")
  endwhile()
  math(EXPR count "${n} - 1")
  if(count LESS 1)
    message(FATAL_ERROR "demo/1.ans is missing: the door needs at least one sample screen")
  endif()
  file(CONFIGURE OUTPUT ${out} CONTENT "// Generated from demo/*.ans by cmake/SampleScreens.cmake; do not edit.
#include \"door/SampleScreens.h\"

namespace {
${arrays}}  // namespace

const SampleScreen SampleScreens[] = {
${table}};
const int SampleScreenCount = ${count};
" @ONLY)
endfunction()
