# The process test starts the built program itself.
if(TARGET ui_main_process_test AND TARGET kord4_app)
  add_dependencies(ui_main_process_test kord4_app)
  target_compile_definitions(ui_main_process_test PRIVATE KORD4_PROGRAM="$<TARGET_FILE:kord4_app>")
endif()
