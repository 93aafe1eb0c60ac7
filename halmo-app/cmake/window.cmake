# The desktop window: GTK 3 and WebKitGTK 4.1 (shell/gtk). Without it the
# program starts windowless.
option(HALMO_WINDOW "Build the GTK window back end" ON)
if(HALMO_WINDOW)
  add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/shell/gtk ${CMAKE_CURRENT_BINARY_DIR}/shell-gtk)
endif()
