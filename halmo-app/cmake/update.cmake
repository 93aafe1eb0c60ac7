# Program updates: zlib's raw inflate for ZIP packages (libcurl comes with the
# fetch service, the signature check with the shared crypto interface).
find_package(ZLIB REQUIRED)
target_link_libraries(halmo-app-lib PRIVATE ZLIB::ZLIB)

if(TARGET halmo-app-lib_tests)
  # The update tests sign packages with a throw-away minisign key made at test
  # time, build ZIP packages with Python and serve them over HTTPS on loopback.
  find_program(HALMO_MINISIGN minisign REQUIRED)
  find_program(HALMO_PYTHON python3 REQUIRED)
  target_link_libraries(halmo-app-lib_tests PRIVATE ZLIB::ZLIB)
  target_compile_definitions(halmo-app-lib_tests PRIVATE
    HALMO_MINISIGN="${HALMO_MINISIGN}"
    HALMO_PYTHON="${HALMO_PYTHON}")
endif()
