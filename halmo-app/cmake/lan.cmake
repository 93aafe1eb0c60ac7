# Cameras on the local network. The tests run the camera simulator
# (tools/halmo-camsim) on loopback and drive halmo-invoke against it; one
# script runs both on the real addresses inside a private network namespace
# of its own, and on loopback with the addresses as settings where such a
# namespace cannot be made.
if(TARGET halmo-app-lib_tests)
  target_compile_definitions(halmo-app-lib_tests PRIVATE HALMO_CAMSIM_TOOL="$<TARGET_FILE:halmo-camsim>")
  add_dependencies(halmo-app-lib_tests halmo-camsim)
endif()
add_test(NAME lan.real_addresses_in_a_private_network
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/lan_netns.sh $<TARGET_FILE:halmo-invoke> $<TARGET_FILE:halmo-camsim>)
set_tests_properties(lan.real_addresses_in_a_private_network PROPERTIES TIMEOUT 120)
