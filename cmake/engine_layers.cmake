# The engine as a stack of static libraries, one per layer, each linking only the layers below
# it. A layer's sources and headers find, by include path, only the folders of their own layer and
# of the layers below: each layer has an include tree in the build folder (build/layers/<layer>)
# holding links to its folders, and a target sees the trees of itself and what it links. An
# include that points up a layer therefore fails to compile ("No such file or directory").
#
# Every header is also compiled on its own against its layer's trees (tessaloom_<layer>_headers),
# so a header that only a higher layer's sources include is held to its layer too, and every
# header includes what it uses.

set(TESSALOOM_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)
set(TESSALOOM_LAID_FOLDERS "")
set(TESSALOOM_LAID_FILES "")

# tessaloom_layer(<name> FOLDERS <folder>... [BELOW <layer>] [LIBRARIES <target>...]
#                 [FILES <file under src/>...])
# FOLDERS are folders under src/; FILES are single files of src/ itself (their sources are
# compiled, their headers linked into the tree). src/platform/shell is never part of a layer: it
# belongs to the executable.
function(tessaloom_layer name)
  cmake_parse_arguments(LAYER "" "BELOW" "FOLDERS;LIBRARIES;FILES" ${ARGN})
  set(tree ${TESSALOOM_LAYER_ROOT}/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  set(sources "")
  set(headers "")
  foreach(folder IN LISTS LAYER_FOLDERS)
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder})
      message(FATAL_ERROR "Layer ${name}: src/${folder} is not a folder")
    endif()
    if(folder STREQUAL "platform")
      # The platform folder without its shell: a link per file.
      file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
      file(GLOB folder_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform/*.h)
      file(MAKE_DIRECTORY ${tree}/platform)
      foreach(header IN LISTS folder_headers)
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${header} ${tree}/${header} SYMBOLIC)
      endforeach()
    else()
      file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
      file(GLOB_RECURSE folder_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${tree}/${folder} SYMBOLIC)
    endif()
    list(APPEND sources ${folder_sources})
    list(APPEND headers ${folder_headers})
  endforeach()
  foreach(file IN LISTS LAYER_FILES)
    if(file MATCHES "\\.h$")
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${file} ${tree}/${file} SYMBOLIC)
      list(APPEND headers ${file})
    else()
      list(APPEND sources ${CMAKE_SOURCE_DIR}/src/${file})
    endif()
  endforeach()

  add_library(tessaloom_${name} STATIC ${sources})
  target_include_directories(tessaloom_${name} PUBLIC ${tree})
  if(LAYER_BELOW)
    target_link_libraries(tessaloom_${name} PUBLIC tessaloom_${LAYER_BELOW})
  endif()
  target_link_libraries(tessaloom_${name} PUBLIC ${LAYER_LIBRARIES})

  # One translation unit per header, each including only that header.
  set(check_sources "")
  if(TESSALOOM_CHECK_HEADERS)
    foreach(header IN LISTS headers)
      string(MAKE_C_IDENTIFIER ${header} check_name)
      set(check_source ${TESSALOOM_LAYER_ROOT}/header_checks/${name}/${check_name}.cpp)
      file(CONFIGURE OUTPUT ${check_source} CONTENT "#include \"${header}\"\n" @ONLY)
      list(APPEND check_sources ${check_source})
    endforeach()
  endif()
  if(check_sources)
    add_library(tessaloom_${name}_headers OBJECT ${check_sources})
    target_link_libraries(tessaloom_${name}_headers PRIVATE tessaloom_${name})
    # The objects are never linked: only whether they compile counts (unoptimised, a fifth faster).
    target_compile_options(tessaloom_${name}_headers PRIVATE -O0 -g0)
  endif()

  set(TESSALOOM_LAID_FOLDERS ${TESSALOOM_LAID_FOLDERS} ${LAYER_FOLDERS} PARENT_SCOPE)
  set(TESSALOOM_LAID_FILES ${TESSALOOM_LAID_FILES} ${LAYER_FILES} PARENT_SCOPE)
endfunction()

# Every folder and file of src/ belongs to exactly one layer (main.cpp and the shell to the
# executable), so nothing new can be left out of the build or put in two layers by accident.
function(tessaloom_check_layer_folders)
  file(GLOB entries CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${entry})
      set(laid ${TESSALOOM_LAID_FOLDERS})
    else()
      set(laid ${TESSALOOM_LAID_FILES} main.cpp)
    endif()
    if(NOT entry IN_LIST laid)
      message(FATAL_ERROR "src/${entry} belongs to no layer: add it to a layer in CMakeLists.txt")
    endif()
  endforeach()
  set(seen "")
  foreach(folder IN LISTS TESSALOOM_LAID_FOLDERS)
    if(folder IN_LIST seen)
      message(FATAL_ERROR "src/${folder} is listed in two layers")
    endif()
    list(APPEND seen ${folder})
  endforeach()
endfunction()
