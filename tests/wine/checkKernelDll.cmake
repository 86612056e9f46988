# Checks a kernel module DLL: what every module DLL must show (CHECKER: the export
# directory names the file and holds only ENTRY; imports only from libmx.dll,
# libmex.dll and Windows' own DLLs), and that the module imports both host libraries,
# since every module reads matrices and refuses calls through mexErrMsgTxt.
# Usage: cmake -DOBJDUMP=<objdump> -DDLL=<path> -DENTRY=<name> -DCHECKER=<script> -P checkKernelDll.cmake
cmake_minimum_required(VERSION 3.18)
if(NOT EXISTS "${DLL}")
  message(FATAL_ERROR "${DLL} was not built")
endif()
include("${CHECKER}") # leaves the lower-cased imported DLL names in imports
foreach(hostLibrary libmx.dll libmex.dll)
  if(NOT hostLibrary IN_LIST imports)
    message(FATAL_ERROR "${DLL} does not import ${hostLibrary} (imports: ${imports})")
  endif()
endforeach()
