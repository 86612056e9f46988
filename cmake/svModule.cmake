# Helpers for host-extension modules and their tests, on every platform of this tree.
#
#   sv_add_module(<name> <sources>...)
#       Builds module <name> against our host libraries mx and mex:
#       native  -> <name>.mexa64 (ELF, exports mexFunction and, if defined, mexVersion;
#                  a version script, cmake/mexModule.map, hides every other name)
#       linux32 -> <name>.mexglx (ELF, -m32, exports as natively)
#       win32   -> <name>.mexw32 (DLL; a .def file exports only _mexFunction)
#       win64   -> <name>.mexw64 (DLL; a .def file exports only mexFunction)
#       The DLL's internal name is its file name; the C/C++ runtime is linked
#       statically, so a module DLL needs only libmx.dll, libmex.dll and Windows' DLLs.
#
#   sv_add_octave_module(<outVar> <name> <source> <outputDir> [INCLUDE_DIRS <dir>...]
#                        [LINK_OPTIONS <arg>...] [DEPENDS <file or target>...])
#       Native builds: a rule that builds <outputDir>/<name>.mex from <source> with
#       `mkoctfile --mex` (Octave's own mex.h, 64-bit mwSize and mwIndex), exporting
#       only mexFunction and mexVersion; <outVar> receives the file's path. The caller
#       adds the file to a target. Needs SV_MKOCTFILE (found in the native build).
#
#   sv_copy_host_dlls(<target>)
#       Windows builds: copies libmx.dll and libmex.dll next to <target> after it is built,
#       so a program (and the modules beside it) finds them. No-op elsewhere.
#
#   sv_add_cross_test(<platform> <testName> <program> [args...])
#       In the native build with cross builds on: registers a CTest test that runs
#       <program> (a path relative to the <platform> sub-build, e.g. tests/host/hostChecks)
#       natively for linux32 or under tools/wineRun for win32/win64, in the program's folder.
#
#   sv_add_cross_dll_check(<win32|win64> <testName> <module>)
#       In the native build with cross builds on: registers a CTest test that reads the
#       export and import tables of <module> (a path relative to the sub-build, e.g.
#       kernels/condVarFilter.mexw32): only the entry exported, internal name = file name,
#       imports only libmx.dll, libmex.dll and Windows' own DLLs.

set(SV_MODULE_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/mexModule.map)
if(SV_PLATFORM STREQUAL "native" AND NOT SV_SANITIZE)
  find_program(SV_MKOCTFILE mkoctfile)
  find_program(SV_OCTAVE_CLI octave-cli)
endif()

# File suffix of a module on the platform being built.
function(sv_module_suffix outVar)
  if(SV_PLATFORM STREQUAL "linux32")
    set(${outVar} ".mexglx" PARENT_SCOPE)
  elseif(SV_PLATFORM STREQUAL "win32")
    set(${outVar} ".mexw32" PARENT_SCOPE)
  elseif(SV_PLATFORM STREQUAL "win64")
    set(${outVar} ".mexw64" PARENT_SCOPE)
  else()
    set(${outVar} ".mexa64" PARENT_SCOPE)
  endif()
endfunction()

function(sv_add_module name)
  sv_module_suffix(suffix)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE mx mex)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${suffix}")
  if(WIN32)
    # Export directory: the DLL's name and the one entry, decorated on x86.
    if(SV_PLATFORM STREQUAL "win32")
      set(exportLine "_mexFunction = mexFunction")
    else()
      set(exportLine "mexFunction")
    endif()
    set(def "${CMAKE_CURRENT_BINARY_DIR}/${name}.def")
    file(WRITE "${def}.in" "LIBRARY \"${name}${suffix}\"\nEXPORTS\n    ${exportLine}\n")
    configure_file("${def}.in" "${def}" COPYONLY)
    target_sources(${name} PRIVATE "${def}")
  else()
    # Exports: the entry and the version query, nothing else (cmake/mexModule.map).
    target_link_options(${name} PRIVATE "LINKER:--version-script=${SV_MODULE_EXPORT_MAP}")
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${SV_MODULE_EXPORT_MAP})
    if(NOT SV_SANITIZE)
      # (clang leaves a module's sanitizer runtime to the program that loads it)
      target_link_options(${name} PRIVATE "LINKER:--no-undefined")
    endif()
  endif()
endfunction()

function(sv_add_octave_module outVar name source outputDir)
  cmake_parse_arguments(arg "" "" "INCLUDE_DIRS;LINK_OPTIONS;DEPENDS" ${ARGN})
  set(output ${outputDir}/${name}.mex)
  set(includes "")
  foreach(dir IN LISTS arg_INCLUDE_DIRS)
    list(APPEND includes -I${dir})
  endforeach()
  file(MAKE_DIRECTORY ${outputDir})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${SV_MKOCTFILE} --mex ${includes} ${source} -o ${output}
            -Wl,--version-script=${SV_MODULE_EXPORT_MAP} ${arg_LINK_OPTIONS}
    DEPENDS ${source} ${SV_MODULE_EXPORT_MAP} ${arg_DEPENDS}
    WORKING_DIRECTORY ${outputDir}
    COMMENT "mkoctfile --mex ${name}"
    VERBATIM)
  set(${outVar} ${output} PARENT_SCOPE)
endfunction()

function(sv_copy_host_dlls target)
  if(WIN32)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:mx> $<TARGET_FILE:mex>
              $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endif()
endfunction()

function(sv_add_cross_test platform testName program)
  if(NOT SV_PLATFORM STREQUAL "native" OR NOT SV_CROSS_BUILDS)
    return()
  endif()
  set(path "${CMAKE_BINARY_DIR}/${platform}/${program}")
  get_filename_component(dir "${path}" DIRECTORY)
  if(platform STREQUAL "linux32")
    add_test(NAME ${testName} COMMAND "${path}" ${ARGN} WORKING_DIRECTORY "${dir}")
  else()
    add_test(NAME ${testName} COMMAND "${PROJECT_SOURCE_DIR}/tools/wineRun" "${path}.exe" ${ARGN}
             WORKING_DIRECTORY "${dir}")
    set_tests_properties(${testName} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

function(sv_add_cross_dll_check platform testName module)
  if(NOT SV_PLATFORM STREQUAL "native" OR NOT SV_CROSS_BUILDS)
    return()
  endif()
  if(platform STREQUAL "win32")
    set(objdump i686-w64-mingw32-objdump)
    set(entry _mexFunction)
  else()
    set(objdump x86_64-w64-mingw32-objdump)
    set(entry mexFunction)
  endif()
  add_test(NAME ${testName}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${objdump} -DDLL=${CMAKE_BINARY_DIR}/${platform}/${module}
                   -DENTRY=${entry} -P ${PROJECT_SOURCE_DIR}/cmake/checkModuleDll.cmake)
endfunction()
