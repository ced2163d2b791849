# Installation: the public header with its parts, the shared library, the
# host program, a pkg-config file and a CMake package, so that a host builds
# with either
#   cc host.c $(pkg-config --cflags --libs tarvo64)
# or
#   find_package(tarvo REQUIRED)  +  target_link_libraries(host tarvo::tarvo64)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tarvo64 EXPORT tarvoTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/tarvo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/tarvo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

if(TARGET tarvo_solve)
  # The host program finds the library next to it in the installed tree.
  set_target_properties(tarvo_solve PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS tarvo_solve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# pkg-config: the prefix is taken at install time, so that
# `cmake --install build --prefix DIR` gives a file that points into DIR.
# (The first pass keeps the prefix placeholder for the second.)
set(TARVO_PC_PREFIX "@TARVO_PC_PREFIX@")
configure_file(${CMAKE_SOURCE_DIR}/cmake/tarvo64.pc.in ${CMAKE_BINARY_DIR}/tarvo64.pc.in @ONLY)
install(CODE "
  set(TARVO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/tarvo64.pc.in\" \"${CMAKE_BINARY_DIR}/tarvo64.pc\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/tarvo64.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(TARVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarvo)
install(EXPORT tarvoTargets NAMESPACE tarvo:: DESTINATION ${TARVO_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/tarvoConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/tarvoConfig.cmake
                              INSTALL_DESTINATION ${TARVO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tarvoConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tarvoConfig.cmake ${CMAKE_BINARY_DIR}/tarvoConfigVersion.cmake
        DESTINATION ${TARVO_CMAKE_DIR})
