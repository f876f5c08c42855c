# The end-to-end test starts the simulator's own program and makes protocols from the
# templates beside the built program.
if(TARGET ui_main_e2e_test AND TARGET kord4-sim)
  add_dependencies(ui_main_e2e_test kord4-sim kord4_resources)
  target_compile_definitions(ui_main_e2e_test PRIVATE KORD4_SIMULATOR="$<TARGET_FILE:kord4-sim>")
endif()
