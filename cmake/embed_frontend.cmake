# Generates the table of embedded page files from frontend/dist: every file Brotli-compressed by a
# small host tool. Until the page is built the table is empty and every lookup answers nothing.
set(EMBEDDED_ASSETS_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
set(FRONTEND_DIST_DIR ${CMAKE_SOURCE_DIR}/frontend/dist)

add_executable(tessaloom_embed_frontend ${CMAKE_SOURCE_DIR}/tools/embed_frontend.cpp)
target_compile_features(tessaloom_embed_frontend PRIVATE cxx_std_20)
target_link_libraries(tessaloom_embed_frontend PRIVATE PkgConfig::BROTLI)

# CONFIGURE_DEPENDS re-globs on every build, so files that a page build adds or removes (their
# names carry content hashes) re-run the configuration. The list is also written to a file whose
# content changes with it, because the build tool does not notice a dependency that disappeared.
file(GLOB_RECURSE FRONTEND_DIST_FILES CONFIGURE_DEPENDS ${FRONTEND_DIST_DIR}/*)
list(SORT FRONTEND_DIST_FILES)
set(FRONTEND_DIST_LIST ${CMAKE_BINARY_DIR}/generated/frontend_dist_files.txt)
string(REPLACE ";" "\n" FRONTEND_DIST_LIST_CONTENT "${FRONTEND_DIST_FILES}")
file(CONFIGURE OUTPUT ${FRONTEND_DIST_LIST} CONTENT "${FRONTEND_DIST_LIST_CONTENT}\n" @ONLY)

add_custom_command(
  OUTPUT ${EMBEDDED_ASSETS_SOURCE}
  COMMAND tessaloom_embed_frontend ${FRONTEND_DIST_DIR} ${EMBEDDED_ASSETS_SOURCE}
  DEPENDS tessaloom_embed_frontend ${FRONTEND_DIST_FILES} ${FRONTEND_DIST_LIST}
  COMMENT "Embedding the page files of frontend/dist"
  VERBATIM)
