# The release is kept small: the program's code is mapped whole once the system has it cached,
# so every kilobyte of it counts in the memory of an idle host. -O2 (what Debian builds its
# packages with) decodes JSON about as fast here as -O3 with an eighth less code, and functions and
# data nothing calls are dropped at link time.
if(NOT WIN32)
  set(small "$<AND:$<CONFIG:Release>,$<NOT:$<BOOL:${TIKORA_SANITIZE}>>>")
  string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  add_compile_options("$<${small}:-ffunction-sections;-fdata-sections>")
  add_link_options("$<${small}:LINKER:--gc-sections>")
endif()
