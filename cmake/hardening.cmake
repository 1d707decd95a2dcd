# The release is hardened: overflows of fixed buffers caught at run time, the stack guarded,
# a position-independent program whose relocations are read-only once resolved at start.
# The sanitizers check the same faults their own way, and do not mix with the checked functions.
set(release "$<AND:$<CONFIG:Release>,$<NOT:$<BOOL:${TIKORA_SANITIZE}>>>")
if(WIN32)
  # Address-space randomisation (with the whole 64-bit range) and no execution from data pages.
  add_link_options("$<${release}:LINKER:--dynamicbase,--nxcompat,--high-entropy-va>")
else()
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Level 3 also checks buffers whose size is known only at run time (g++ 12 and later).
  set(fortify 2)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    set(fortify 3)
  endif()
  add_compile_options("$<${release}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify};-fstack-protector-strong>")
  add_link_options("$<${release}:LINKER:-z,now,-z,relro>")
endif()
