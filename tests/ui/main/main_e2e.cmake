# The end-to-end test starts the simulator's own program.
if(TARGET ui_main_e2e_test AND TARGET kord4-sim)
  add_dependencies(ui_main_e2e_test kord4-sim)
  target_compile_definitions(ui_main_e2e_test PRIVATE KORD4_SIMULATOR="$<TARGET_FILE:kord4-sim>")
endif()

# The end-to-end run again under two locales, each leaving its files in a folder of
# its own under the artefacts: the log's and the protocol's dates must not change.
if(TARGET ui_main_e2e_test)
  foreach(run IN ITEMS LC_ALL_C en_US)
    set(test EndToEndTest.TwoSensorsVerifiedAtTwoPoints.${run})
    add_test(NAME ${test} COMMAND ui_main_e2e_test --gtest_filter=EndToEndTest.TwoSensorsVerifiedAtTwoPoints)
    if(run STREQUAL "LC_ALL_C")
      set(locale "LC_ALL=C")
    else()
      set(locale "LC_ALL=;LC_TIME=;LANG=en_US.UTF-8")
    endif()
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${locale};KORD4_E2E_ARTIFACTS=e2e-${run}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endif()
