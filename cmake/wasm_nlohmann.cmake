# The emscripten sysroot must not see the host's headers; of them the pure
# libraries use only nlohmann's header-only tree. It is found among the
# host's header folders (which the emscripten platform leaves out of its own
# search) and given alone, through a folder that holds just a link to it.
# Sets HALMO_WASM_NLOHMANN_INCLUDE.
find_path(HALMO_HOST_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/local/include /usr/include
          NO_CMAKE_FIND_ROOT_PATH REQUIRED DOC "The host's folder that holds nlohmann/json.hpp")
set(HALMO_WASM_NLOHMANN_INCLUDE ${CMAKE_BINARY_DIR}/wasm-include)
file(MAKE_DIRECTORY ${HALMO_WASM_NLOHMANN_INCLUDE})
file(CREATE_LINK ${HALMO_HOST_NLOHMANN_DIR}/nlohmann ${HALMO_WASM_NLOHMANN_INCLUDE}/nlohmann SYMBOLIC)
