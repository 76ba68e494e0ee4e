# The public header with the version macros, made from the project's version.
set(DD_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in
    ${DD_GENERATED_INCLUDE}/DivaradoDudurIzudod/Version.h @ONLY)
target_include_directories(DivaradoDudurIzudodCore PUBLIC $<BUILD_INTERFACE:${DD_GENERATED_INCLUDE}>)
target_include_directories(DivaradoDudurIzudod PUBLIC $<BUILD_INTERFACE:${DD_GENERATED_INCLUDE}>)
