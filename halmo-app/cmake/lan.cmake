# Cameras on the local network. The tests run the camera simulator
# (tools/halmo-camsim) on loopback.
if(TARGET halmo-app-lib_tests)
  target_compile_definitions(halmo-app-lib_tests PRIVATE HALMO_CAMSIM_TOOL="$<TARGET_FILE:halmo-camsim>")
  add_dependencies(halmo-app-lib_tests halmo-camsim)
endif()
