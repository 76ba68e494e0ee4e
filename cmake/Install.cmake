# cmake --install: the shared library, its public headers (the exported interface and the host
# headers it needs), a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DD_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/DivaradoDudurIzudod)
set(DD_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/DivaradoDudurIzudod)
set(DD_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Consumers compile our headers as C++20.
target_compile_features(DivaradoDudurIzudod INTERFACE cxx_std_20)

install(TARGETS DivaradoDudurIzudod EXPORT DivaradoDudurIzudodTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The exported interface: the headers directly in src/DivaradoDudurIzudod (the engines' own
# headers live in subfolders and stay private).
file(GLOB DD_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/DivaradoDudurIzudod/*.h)
install(FILES ${DD_PUBLIC_HEADERS} DESTINATION ${DD_INSTALL_INCLUDEDIR}/DivaradoDudurIzudod)
# The host's types that the interface is written in.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/host/ DESTINATION ${DD_INSTALL_INCLUDEDIR}/host
    FILES_MATCHING PATTERN "*.h")

install(EXPORT DivaradoDudurIzudodTargets
    NAMESPACE DivaradoDudurIzudod::
    DESTINATION ${DD_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/DivaradoDudurIzudodConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/DivaradoDudurIzudodConfig.cmake
    INSTALL_DESTINATION ${DD_INSTALL_CMAKEDIR})
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/package/DivaradoDudurIzudodConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/DivaradoDudurIzudodConfig.cmake
    ${PROJECT_BINARY_DIR}/package/DivaradoDudurIzudodConfigVersion.cmake
    DESTINATION ${DD_INSTALL_CMAKEDIR})

# The pkg-config file finds the prefix from its own place, so it is right for any
# `cmake --install --prefix`.
file(RELATIVE_PATH DD_PC_TO_PREFIX /root/${DD_INSTALL_PKGCONFIGDIR} /root)
string(REGEX REPLACE "/$" "" DD_PC_TO_PREFIX "${DD_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/DivaradoDudurIzudod.pc.in
    ${PROJECT_BINARY_DIR}/package/DivaradoDudurIzudod.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/DivaradoDudurIzudod.pc
    DESTINATION ${DD_INSTALL_PKGCONFIGDIR})
