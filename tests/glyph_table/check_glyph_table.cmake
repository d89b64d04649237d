# Compares the number-glyph table of the engine contract (japanNumChars) with the plate generator's
# NUMBER_CHARS and the training layout's NUMBER_CLASSES. -DHEADER=... -DLABELS=... -DLAYOUT=...
function(captured_value file regex out)
  file(STRINGS "${file}" lines REGEX "${regex}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${file}: expected one line matching '${regex}', found ${count}")
  endif()
  string(REGEX MATCH "${regex}" matched "${lines}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

captured_value("${HEADER}" "^inline constexpr char japanNumChars\\[\\] = \"([^\"]*)\"" contract)
captured_value("${LABELS}" "^NUMBER_CHARS = \"([^\"]*)\"$" generator)
captured_value("${LAYOUT}" "^NUMBER_CLASSES = ([0-9]+)( .*)?$" classes)
string(LENGTH "${contract}" glyphs)
if(NOT generator STREQUAL contract)
  message(FATAL_ERROR "labels.py NUMBER_CHARS is \"${generator}\", the engine contract's japanNumChars "
    "\"${contract}\"")
endif()
if(NOT classes EQUAL glyphs)
  message(FATAL_ERROR "layout.py NUMBER_CLASSES is ${classes}, the engine contract has ${glyphs} glyphs")
endif()
message(STATUS "${glyphs} number glyphs \"${contract}\" in the contract, the generator and the training layout")
