# Page files and command permissions: the page-file table generated at build
# time from the page build's output folder, and Brotli to pack and unpack it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

set(HALMO_PAGE_DIST ${CMAKE_SOURCE_DIR}/halmo-ui/dist CACHE PATH "The page build's output folder")
set(HALMO_PAGE_BROTLI_QUALITY 9 CACHE STRING "Brotli quality of the packed page files, 0 to 11")

# Small libraries of the page modules, for the generator and the page
# server's fuzz target, which need them without the rest of the program.
set(app_src ${CMAKE_CURRENT_SOURCE_DIR}/src)
add_library(halmo-page-files STATIC ${app_src}/page_files.cpp)
target_include_directories(halmo-page-files PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(halmo-page-files PUBLIC halmo-proto PRIVATE PkgConfig::BROTLI)
halmo_warnings(halmo-page-files)

add_library(halmo-page-server STATIC ${app_src}/pages.cpp ${app_src}/content_type.cpp)
target_link_libraries(halmo-page-server PUBLIC halmo-page-files halmo-shell)
halmo_warnings(halmo-page-server)

# The generator packs with the library's own table code, so what the program
# carries and what the tests build from fixture folders cannot drift apart.
add_executable(gen-page-files ${CMAKE_SOURCE_DIR}/tools/gen-page-files/main.cpp)
target_link_libraries(gen-page-files PRIVATE halmo-page-files)
halmo_warnings(gen-page-files)

file(GLOB_RECURSE page_dist_files CONFIGURE_DEPENDS ${HALMO_PAGE_DIST}/*)
set(page_table ${CMAKE_CURRENT_BINARY_DIR}/generated/page_files_table.cpp)
set(page_streams ${CMAKE_CURRENT_BINARY_DIR}/generated/page_files.bin)
add_custom_command(
  OUTPUT ${page_table} ${page_streams}
  COMMAND gen-page-files --quality ${HALMO_PAGE_BROTLI_QUALITY} ${HALMO_PAGE_DIST} ${page_table} ${page_streams}
  DEPENDS gen-page-files ${page_dist_files}
  COMMENT "Packing the page files of ${HALMO_PAGE_DIST}"
  VERBATIM)
# The table embeds the streams file, which the compiler does not track.
set_source_files_properties(${page_table} PROPERTIES OBJECT_DEPENDS ${page_streams})
target_sources(halmo-app-lib PRIVATE ${page_table})
target_link_libraries(halmo-app-lib PUBLIC halmo-page-server)
target_compile_definitions(halmo-app-lib_tests PRIVATE HALMO_PAGE_DIST="${HALMO_PAGE_DIST}")
