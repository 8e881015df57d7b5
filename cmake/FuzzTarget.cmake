# The one way a libFuzzer target is made (preset "fuzz"):
#
#   orvella_fuzz_target(NAME SOURCES file... [LIBRARIES target...] [UNDEFINED])
#
# makes fuzz_NAME from its sources (the entry in a fuzz/fuzz_NAME.cpp beside
# the code it reads), instrumented by libFuzzer and AddressSanitizer, with
# UNDEFINED also by UndefinedBehaviorSanitizer. Its seeds are the files in
# tests/fuzz/NAME/, which must exist; scripts/fuzz.sh runs every target from
# them and from the corpus it keeps in build-fuzz/corpus/NAME/.
function(orvella_fuzz_target name)
  cmake_parse_arguments(FUZZ "UNDEFINED" "" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/fuzz/${name})
    message(FATAL_ERROR "fuzz_${name}: its seeds belong in tests/fuzz/${name}/")
  endif()
  set(sanitizers fuzzer,address)
  if(FUZZ_UNDEFINED)
    string(APPEND sanitizers ",undefined")
  endif()
  add_executable(fuzz_${name} ${FUZZ_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=${sanitizers})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=${sanitizers})
  if(FUZZ_LIBRARIES)
    target_link_libraries(fuzz_${name} PRIVATE ${FUZZ_LIBRARIES})
  endif()
endfunction()
