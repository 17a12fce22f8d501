include(GNUInstallDirs)

# The layers in the order they are declared (lowest first); cmake/install.cmake
# installs and exports them.
set_property(GLOBAL PROPERTY NVX_LAYERS "")

# One library per layer: static, or shared with -DBUILD_SHARED_LIBS=ON. Sources
# are picked up from the layer's folder (non-recursive) so that adding a file
# needs no edit here. A layer target kNAME is exported as norvexfbx::NAME and
# its file is libnorvexfbx_NAME. Headers are included as "layer/header.h", from
# the source tree or from include/norvexfbx/ once installed.
function(nvx_layer name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB _hdr CONFIGURE_DEPENDS ${dir}/*.h)
  string(REGEX REPLACE "^k" "" _export ${name})
  set(_include $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/norvexfbx>)
  if(NOT _src)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${_include})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    target_compile_features(${name} INTERFACE cxx_std_20)
  else()
    add_library(${name} ${_src} ${_hdr})
    target_include_directories(${name} PUBLIC ${_include})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_features(${name} PUBLIC cxx_std_20)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME norvexfbx_${_export}
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    if(BUILD_SHARED_LIBS)
      # Only what NVX_API marks (base/kexport.h) is exported.
      set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
      target_compile_definitions(${name} PUBLIC NVX_SHARED)
      # A symbol of a lower layer left unmarked fails here, not in a program.
      target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()
  endif()
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${_export})
  set_property(TARGET ${name} PROPERTY NVX_LAYER_DIR ${dir})
  set_property(GLOBAL APPEND PROPERTY NVX_LAYERS ${name})
endfunction()

# The folder of real FBX files written by other software that the tests read.
# Set NVX_CORPUS_DIR to choose it; otherwise the nearest "shared/corpus" beside
# the source tree or above it is used (a worktree may sit a few levels deeper).
if(NOT NVX_CORPUS_DIR)
  set(_dir ${PROJECT_SOURCE_DIR})
  set(NVX_CORPUS_DIR ${PROJECT_SOURCE_DIR}/../shared/corpus)
  foreach(_i RANGE 4)
    get_filename_component(_dir ${_dir} DIRECTORY)
    if(EXISTS ${_dir}/shared/corpus/MANIFEST.tsv)
      set(NVX_CORPUS_DIR ${_dir}/shared/corpus)
      break()
    endif()
  endforeach()
endif()
message(STATUS "FBX corpus: ${NVX_CORPUS_DIR}")

# One GoogleTest executable per test folder, every *_test.cpp in it.
function(nvx_test_folder name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/test_tmpdir.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    NVX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    NVX_CORPUS_DIR="${NVX_CORPUS_DIR}"
    NVX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
