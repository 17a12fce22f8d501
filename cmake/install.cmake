# Installation of the toolkit: the public headers under include/norvexfbx/,
# the layer libraries with a CMake package (norvexfbx::NAME per layer and the
# umbrella norvexfbx::norvexfbx) and a pkg-config file, the programs fbxtool
# and vxhost with their man pages, the plugin module, the library guide; and
# `cpack -G DEB` to pack the same into a Debian package.
include(CMakePackageConfigHelpers)

get_property(_nvx_layers GLOBAL PROPERTY NVX_LAYERS)
set(NVX_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/norvexfbx)

# The umbrella: every layer.
add_library(norvexfbx INTERFACE)
target_link_libraries(norvexfbx INTERFACE ${_nvx_layers})

install(TARGETS ${_nvx_layers} norvexfbx EXPORT norvexfbxTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT norvexfbxTargets NAMESPACE norvexfbx:: DESTINATION ${NVX_CMAKE_INSTALL_DIR})

# Public headers keep their layer folder. A header is private when its name
# ends in "internal.h" or it includes such a header.
foreach(_layer ${_nvx_layers})
  get_target_property(_dir ${_layer} NVX_LAYER_DIR)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_dir})
  file(GLOB _headers CONFIGURE_DEPENDS ${_dir}/*.h)
  foreach(_header ${_headers})
    file(STRINGS ${_header} _private REGEX "^#include \"[^\"]*internal\\.h\"")
    if(NOT _header MATCHES "internal\\.h$" AND NOT _private)
      install(FILES ${_header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/norvexfbx/${_rel})
    endif()
  endforeach()
endforeach()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/norvexfbxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/norvexfbxConfig.cmake INSTALL_DESTINATION ${NVX_CMAKE_INSTALL_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/norvexfbxConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/norvexfbxConfig.cmake
              ${PROJECT_BINARY_DIR}/norvexfbxConfigVersion.cmake
        DESTINATION ${NVX_CMAKE_INSTALL_DIR})

# pkg-config: the layers highest first, for static linking. The prefix is
# found from the file's own place, so an installed tree can be moved.
set(NVX_PC_LIBS "")
foreach(_layer ${_nvx_layers})
  get_target_property(_type ${_layer} TYPE)
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_name ${_layer} OUTPUT_NAME)
    string(PREPEND NVX_PC_LIBS "-l${_name} ")
  endif()
endforeach()
string(STRIP "${NVX_PC_LIBS}" NVX_PC_LIBS)
# A static library's own dependencies are needed by whoever links it.
if(BUILD_SHARED_LIBS)
  set(NVX_PC_REQUIRES "Requires.private")
  set(NVX_PC_CFLAGS " -DNVX_SHARED")
else()
  set(NVX_PC_REQUIRES "Requires")
  set(NVX_PC_CFLAGS "")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(NVX_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH _up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" _up ${_up})
  set(NVX_PC_PREFIX "\${pcfiledir}/${_up}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/norvexfbx.pc.in ${PROJECT_BINARY_DIR}/norvexfbx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/norvexfbx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Programs and the plugin module. With shared layer libraries, they and the
# libraries find the libraries relative to their own place.
install(TARGETS fbxtool vxhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS fbxplugin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/norvexfbx)
if(BUILD_SHARED_LIBS)
  foreach(_layer ${_nvx_layers})
    get_target_property(_type ${_layer} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${_layer} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endforeach()
  file(RELATIVE_PATH _bin_to_lib /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(fbxtool vxhost PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
  set_target_properties(fbxplugin PROPERTIES INSTALL_RPATH "$ORIGIN/..")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/fbxtool.1 ${PROJECT_SOURCE_DIR}/docs/man/vxhost.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Debian package: one package with everything above; its dependencies are
# those of the shared libraries the programs, module and libraries load.
set(CPACK_PACKAGE_NAME norvexfbx)
set(CPACK_PACKAGE_VENDOR "Norvex FBX toolkit")
set(CPACK_PACKAGE_CONTACT "Norvex FBX toolkit maintainers <norvexfbx@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FBX scene toolkit: libraries, headers, fbxtool, vxhost and the plugin module")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/base ${PROJECT_BINARY_DIR}/io/fbxfile
    ${PROJECT_BINARY_DIR}/model ${PROJECT_BINARY_DIR}/animation ${PROJECT_BINARY_DIR}/scene ${PROJECT_BINARY_DIR}/io)
# ldconfig after installing and removing, as CPack's own scripts do, but not
# into another root (dpkg --root), which the package test installs into.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst
    ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Linking the static libraries needs these (the shared ones find them alone).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsodium-dev, libtiff-dev, zlib1g-dev, pkg-config")
set(CPACK_GENERATOR DEB)
include(CPack)
