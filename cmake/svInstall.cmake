# What `cmake --install <build> --prefix DIR` puts under DIR. The native build installs
# its own files and then runs the install of each cross sub-build into the same DIR
# (cmake/crossBuilds.cmake):
#
#   include/sparseVell.h                      native interface of the solver library
#   lib/x86_64-linux-gnu/libsparseVell.so     the solver library, Linux x86-64
#   lib/i386-linux-gnu/libsparseVell.so       the solver library, Linux x86 (linux32)
#   mex/glnxa64/sparseQuorGateway.mexa64      host path folder, Linux x86-64
#   mex/glnx86/sparseQuorGateway.mexglx       host path folder, Linux x86 (linux32)
#   mex/octave/                               GNU Octave (x86-64): sparseQuorGateway.mex
#                                             and the twelve kernel modules (.mex)
#   mex/win32/                                the twelve kernel modules (.mexw32)
#   mex/win64/                                the eleven kernel modules (.mexw64)
#
# A Linux module finds libsparseVell.so through a run path relative to its own folder
# ($ORIGIN/../../lib/<arch>), so the tree works wherever it is moved as a whole; the
# host libraries (libmx, libmex) come from the host that loads the module, the Debian
# libraries from the system.
#
#   sv_install_library(<target>)
#       Installs the shared library <target> into SV_INSTALL_LIB_DIR.
#   sv_install_module(<target>)
#       Installs the module <target> (sv_add_module) into SV_INSTALL_MODULE_DIR; on
#       Linux with the run path to SV_INSTALL_LIB_DIR.
#   sv_install_octave_module(<file> [BUILD_RPATH <run path of the built file>])
#       Installs a module built by mkoctfile into SV_INSTALL_OCTAVE_DIR; with
#       BUILD_RPATH, the installed copy's run path becomes SV_OCTAVE_INSTALL_RPATH;
#       `cmake --install --strip` strips the installed copy as it does a target.

set(SV_INSTALL_INCLUDE_DIR include)
set(SV_INSTALL_OCTAVE_DIR mex/octave)
if(SV_PLATFORM STREQUAL "linux32")
  set(SV_INSTALL_LIB_DIR lib/i386-linux-gnu)
  set(SV_INSTALL_MODULE_DIR mex/glnx86)
elseif(SV_PLATFORM STREQUAL "win32")
  set(SV_INSTALL_MODULE_DIR mex/win32)
elseif(SV_PLATFORM STREQUAL "win64")
  set(SV_INSTALL_MODULE_DIR mex/win64)
else()
  set(SV_INSTALL_LIB_DIR lib/x86_64-linux-gnu)
  set(SV_INSTALL_MODULE_DIR mex/glnxa64)
endif()

# Run path from a module folder to the library folder, e.g. $ORIGIN/../../lib/i386-linux-gnu.
function(sv_origin_rpath outVar moduleDir)
  file(RELATIVE_PATH rel "/prefix/${moduleDir}" "/prefix/${SV_INSTALL_LIB_DIR}")
  set(${outVar} "$ORIGIN/${rel}" PARENT_SCOPE)
endfunction()
if(SV_INSTALL_LIB_DIR)
  sv_origin_rpath(SV_MODULE_INSTALL_RPATH ${SV_INSTALL_MODULE_DIR})
  sv_origin_rpath(SV_OCTAVE_INSTALL_RPATH ${SV_INSTALL_OCTAVE_DIR})
endif()

function(sv_install_library target)
  install(TARGETS ${target} LIBRARY DESTINATION ${SV_INSTALL_LIB_DIR})
endfunction()

function(sv_install_module target)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${SV_MODULE_INSTALL_RPATH}")
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${SV_INSTALL_MODULE_DIR})
endfunction()

function(sv_install_octave_module file)
  cmake_parse_arguments(arg "" "BUILD_RPATH" "" ${ARGN})
  install(PROGRAMS ${file} DESTINATION ${SV_INSTALL_OCTAVE_DIR})
  get_filename_component(name ${file} NAME)
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SV_INSTALL_OCTAVE_DIR}/${name}")
  if(arg_BUILD_RPATH)
    install(CODE "file(RPATH_CHANGE FILE \"${installed}\"
      OLD_RPATH \"${arg_BUILD_RPATH}\" NEW_RPATH \"${SV_OCTAVE_INSTALL_RPATH}\")")
  endif()
  # install(PROGRAMS) copies a file as it is; --strip is left to this rule.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"${installed}\" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"${CMAKE_STRIP} ${installed} failed\")
      endif()
    endif()")
endfunction()
