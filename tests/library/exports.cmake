# Tests of libkord4.so as its users see it: the shared library itself, not the
# internal archive.
#
# Run as a script (cmake -P) this file is the symbol check: the library's
# dynamic symbols must be exactly the exports that kord4.h declares, 60 of them
# under the ordinals 1..21, 101..135 and 201..204.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${rc}")
  endif()
  set(exported "")
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
    string(REGEX REPLACE "@.*$" "" name "${name}")
    list(APPEND exported ${name})
  endforeach()

  file(READ ${HEADER} header)
  string(REGEX MATCHALL "/\\* *[0-9]+ \\*/[^(;]*KORD_[A-Za-z0-9_]+\\(" declarations "${header}")
  set(declared "")
  set(ordinals "")
  foreach(d IN LISTS declarations)
    string(REGEX REPLACE "^/\\* *([0-9]+) \\*/.*$" "\\1" ordinal "${d}")
    string(REGEX REPLACE "^.*(KORD_[A-Za-z0-9_]+)\\($" "\\1" name "${d}")
    list(APPEND declared ${name})
    list(APPEND ordinals ${ordinal})
  endforeach()

  set(expected_ordinals "")
  foreach(range "1;21" "101;135" "201;204")
    list(GET range 0 first)
    list(GET range 1 last)
    foreach(o RANGE ${first} ${last})
      list(APPEND expected_ordinals ${o})
    endforeach()
  endforeach()

  list(SORT exported)
  list(SORT declared)
  list(SORT ordinals COMPARE NATURAL)
  list(LENGTH exported n_exported)
  list(LENGTH declared n_declared)
  set(failed FALSE)
  if(NOT ordinals STREQUAL expected_ordinals)
    message(SEND_ERROR "kord4.h ordinals: ${ordinals}\nexpected: ${expected_ordinals}")
    set(failed TRUE)
  endif()
  if(NOT n_declared EQUAL 60)
    message(SEND_ERROR "kord4.h declares ${n_declared} exports, not 60")
    set(failed TRUE)
  endif()
  if(NOT exported STREQUAL declared)
    set(extra ${exported})
    list(REMOVE_ITEM extra ${declared})
    set(missing ${declared})
    list(REMOVE_ITEM missing ${exported})
    message(SEND_ERROR "${LIBRARY} exports ${n_exported} symbols\n"
      "not declared: ${extra}\nmissing: ${missing}")
    set(failed TRUE)
  endif()
  if(failed)
    message(FATAL_ERROR "the library's exports do not match kord4.h")
  endif()
  message(STATUS "exactly the ${n_declared} exports of kord4.h")
  return()
endif()

# The folder's export_*_test programs call the shared library.
file(GLOB export_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/export_*_test.cpp)
foreach(src IN LISTS export_tests)
  get_filename_component(name ${src} NAME_WE)
  if(TARGET library_${name})
    target_link_libraries(library_${name} PRIVATE kord4)
  endif()
endforeach()

# A plain C program: kord4.h compiles as C, and all 60 exports answer. It has no
# Qt application object, so the dialog export must refuse.
add_executable(library_export_c_test ${CMAKE_CURRENT_LIST_DIR}/export_c_check.c)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/export_c_check.c PROPERTIES LANGUAGE C)
target_include_directories(library_export_c_test PRIVATE ${PROJECT_SOURCE_DIR}/library)
target_link_libraries(library_export_c_test PRIVATE kord4 m)
# clang's sanitizers: the library's C++ checks need the C++ part of the runtime.
if((KORD4_SANITIZE OR KORD4_TSAN) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set_target_properties(library_export_c_test PROPERTIES LINKER_LANGUAGE CXX)
endif()
add_test(NAME library_export_c COMMAND library_export_c_test)

# The dialog export in processes without a QApplication (none at all, or only a
# QCoreApplication): its own main, not the shared one.
add_executable(library_export_noapp_test ${CMAKE_CURRENT_LIST_DIR}/export_noapp_check.cpp)
target_include_directories(library_export_noapp_test PRIVATE ${PROJECT_SOURCE_DIR}/library)
target_link_libraries(library_export_noapp_test PRIVATE kord4 Qt6::Core GTest::gtest_main)
kord4_add_test_program(library_export_noapp_test)

add_test(NAME library_export_symbols
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:kord4>
          -DHEADER=${PROJECT_SOURCE_DIR}/library/kord4.h -P ${CMAKE_CURRENT_LIST_FILE})
