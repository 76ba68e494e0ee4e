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

# The tool: its man page made from its help (when help2man is at hand) and its bash completion,
# both made by running it, so they say what it parses.
set(DD_TOOL_SHARE ${PROJECT_BINARY_DIR}/share)
add_custom_command(OUTPUT ${DD_TOOL_SHARE}/divarado.bash
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DD_TOOL_SHARE}
    COMMAND $<TARGET_FILE:divarado> bash-completion > ${DD_TOOL_SHARE}/divarado.bash
    DEPENDS divarado VERBATIM)
set(DD_TOOL_DOCS ${DD_TOOL_SHARE}/divarado.bash)
find_program(DD_HELP2MAN help2man)
if(DD_HELP2MAN)
    add_custom_command(OUTPUT ${DD_TOOL_SHARE}/divarado.1
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DD_TOOL_SHARE}
        COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:divarado>
            -DOUT=${DD_TOOL_SHARE}/commands.h2m -P ${CMAKE_CURRENT_LIST_DIR}/ManCommands.cmake
        COMMAND ${DD_HELP2MAN} --no-info --no-discard-stderr
            --name "decode and encode audio through the DivaradoDudurIzudod library"
            --include ${DD_TOOL_SHARE}/commands.h2m
            --output ${DD_TOOL_SHARE}/divarado.1 $<TARGET_FILE:divarado>
        DEPENDS divarado ${CMAKE_CURRENT_LIST_DIR}/ManCommands.cmake VERBATIM)
    list(APPEND DD_TOOL_DOCS ${DD_TOOL_SHARE}/divarado.1)
    install(FILES ${DD_TOOL_SHARE}/divarado.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: no man page for divarado")
endif()
add_custom_target(divarado_docs ALL DEPENDS ${DD_TOOL_DOCS})
install(FILES ${DD_TOOL_SHARE}/divarado.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME divarado)
# The generated header with the version macros.
install(FILES ${DD_GENERATED_INCLUDE}/DivaradoDudurIzudod/Version.h
    DESTINATION ${DD_INSTALL_INCLUDEDIR}/DivaradoDudurIzudod)
