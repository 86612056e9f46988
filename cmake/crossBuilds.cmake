# Sub-builds of this same tree for the other platforms, driven by the native build:
#   linux32 (gcc -m32, i386 libraries), win32 (mingw-w64 i686), win64 (mingw-w64 x86_64),
# each configured with -DSV_PLATFORM=<p> into ${CMAKE_BINARY_DIR}/<p> and rebuilt on
# every build of the native tree. Their test programs are registered in the native
# CTest by sv_add_cross_test (cmake/svModule.cmake). `cmake --install` of the native
# build runs the install of each sub-build into the same prefix (and DESTDIR), with
# --strip when it was given one.
include(ExternalProject)

foreach(platform linux32 win32 win64)
  ExternalProject_Add(sv_${platform}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/${platform}"
    PREFIX "${CMAKE_BINARY_DIR}/${platform}-sub"
    CMAKE_ARGS
      -DSV_PLATFORM=${platform}
      -DSV_CROSS_BUILDS=OFF
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-${platform}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    TEST_COMMAND "")

  install(CODE "
    set(strip \"\")
    if(CMAKE_INSTALL_DO_STRIP)
      set(strip --strip)
    endif()
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${CMAKE_BINARY_DIR}/${platform}\"
                            --prefix \"\${CMAKE_INSTALL_PREFIX}\" \${strip}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"install of the ${platform} sub-build failed\")
    endif()")
endforeach()
