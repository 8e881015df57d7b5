# Definitions that hold a path of this tree or of its build folder, such as
#   target_compile_definitions(t PRIVATE FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
# put the clone's own folder into the compile command of every source of the
# target, so the compiler cache misses for all of them in any other clone.
#
#   orvella_path_definitions_as_symbols(TARGET)
#
# moves each such definition (a string literal whose text names the source
# or build folder, or a generator expression such as $<TARGET_FILE:...>) out
# of the command: the value becomes a constant in a small source of the
# target's own (build/path-definitions/TARGET.cpp, compiled anew in each
# clone), and a header forced into the target's sources (-include, a path
# below the tree that the cache takes relative to it) declares it and
# defines the name as that constant. A path definition is then a
# `const char[]`: it converts to std::string, fs::path and QString as the
# literal did, but no longer joins other literals by juxtaposition.
function(orvella_path_definitions_as_symbols target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  set(properties COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
  set(dir ${CMAKE_BINARY_DIR}/path-definitions)
  set(declarations "")
  set(definitions "")
  set(seen "")
  foreach(property ${properties})
    get_target_property(values ${target} ${property})
    if(NOT values)
      continue()
    endif()
    set(kept "")
    set(moved FALSE)
    foreach(value ${values})
      string(FIND "${value}" "${CMAKE_SOURCE_DIR}" in_source)
      string(FIND "${value}" "${CMAKE_BINARY_DIR}" in_build)
      string(FIND "${value}" "$<" generated)
      if(value MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(\".*\")$"
         AND (NOT in_source EQUAL -1 OR NOT in_build EQUAL -1 OR NOT generated EQUAL -1))
        set(name ${CMAKE_MATCH_1})
        set(literal ${CMAKE_MATCH_2})
        set(symbol orvella_path_${target}_${name})
        string(MAKE_C_IDENTIFIER ${symbol} symbol)
        if(NOT name IN_LIST seen)
          list(APPEND seen ${name})
          string(APPEND declarations "extern const char ${symbol}[];\n#define ${name} ${symbol}\n")
          string(APPEND definitions "extern const char ${symbol}[] = ${literal};\n")
        endif()
        set(moved TRUE)
      else()
        list(APPEND kept "${value}")
      endif()
    endforeach()
    if(moved)
      set_target_properties(${target} PROPERTIES ${property} "${kept}")
      if(property STREQUAL "COMPILE_DEFINITIONS")
        target_compile_options(${target} PRIVATE -include ${dir}/${target}.h)
      else()
        target_compile_options(${target} INTERFACE -include ${dir}/${target}.h)
      endif()
    endif()
  endforeach()
  if(seen)
    file(CONFIGURE OUTPUT ${dir}/${target}.h CONTENT "// Made by cmake/PathDefinitions.cmake.\n${declarations}" @ONLY)
    file(GENERATE OUTPUT ${dir}/${target}.cpp CONTENT "// Made by cmake/PathDefinitions.cmake.\n${definitions}")
    target_sources(${target} PRIVATE ${dir}/${target}.cpp)
  endif()
endfunction()
