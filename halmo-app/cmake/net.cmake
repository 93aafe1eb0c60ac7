# Native HTTPS fetch: libcurl over OpenSSL (HTTP/2 through nghttp2), and the
# trusted roots compiled in from a PEM bundle (Debian's ca-certificates),
# which the updater's client trusts too (tls.cpp).
find_package(CURL 7.85 REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS SSL)

set(HALMO_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt
    CACHE FILEPATH "PEM bundle of the root certificates the native fetch trusts")
if(NOT EXISTS ${HALMO_CA_BUNDLE})
  message(FATAL_ERROR "${HALMO_CA_BUNDLE} is missing: run scripts/install-deps (package ca-certificates)")
endif()

set(halmo_ca_roots ${CMAKE_CURRENT_BINARY_DIR}/generated/ca_roots.cpp)
add_custom_command(
  OUTPUT ${halmo_ca_roots}
  COMMAND ${CMAKE_COMMAND} -DIN=${HALMO_CA_BUNDLE} -DOUT=${halmo_ca_roots} -P ${PROJECT_SOURCE_DIR}/tools/gen_ca_roots.cmake
  DEPENDS ${HALMO_CA_BUNDLE} ${PROJECT_SOURCE_DIR}/tools/gen_ca_roots.cmake
  COMMENT "Compiling in the trusted root certificates"
  VERBATIM)
target_sources(halmo-app-lib PRIVATE ${halmo_ca_roots})
target_link_libraries(halmo-app-lib PRIVATE CURL::libcurl OpenSSL::SSL)

# The fetch tests run a real TLS server on loopback (Node's http2 module,
# which also speaks HTTP/1.1) with certificates made by openssl at test time,
# and drive halmo-invoke as a process, trusting the test root through its
# --ca-file option.
find_program(HALMO_NODE node REQUIRED)
find_program(HALMO_OPENSSL openssl REQUIRED)
target_link_libraries(halmo-app-lib_tests PRIVATE CURL::libcurl)
target_compile_definitions(halmo-app-lib_tests PRIVATE
  HALMO_NODE="${HALMO_NODE}"
  HALMO_OPENSSL="${HALMO_OPENSSL}"
  HALMO_NET_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
  HALMO_INVOKE_TOOL="$<TARGET_FILE:halmo-invoke>")
add_dependencies(halmo-app-lib_tests halmo-invoke)
