# Generates the table of embedded page files from frontend/dist. Until the page is built the
# table is empty and every lookup answers nothing.
set(EMBEDDED_ASSETS_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
if(NOT EXISTS ${EMBEDDED_ASSETS_SOURCE})
  file(WRITE ${EMBEDDED_ASSETS_SOURCE} "#include \"embedded_assets.h\"\nnamespace tessaloom::embedded {\nconst EmbeddedFile* embedded_files() { return nullptr; }\nstd::size_t embedded_file_count() { return 0; }\n}\n")
endif()
