# Builds the Linux release program against musl, a C library made for
# static programs (package musl-tools), with the system's g++ and the specs
# file through which Debian's musl-gcc wrapper points gcc at musl's headers,
# start-up files and library. The program's own code needs nothing of the
# C++ library, and its headers, which are made for glibc, do not compile
# here: a C++ library header put into the program fails this build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_CXX_COMPILER g++)
set(musl_specs /usr/lib/x86_64-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${musl_specs})
  message(FATAL_ERROR "${musl_specs} not found: apt-get install musl-tools")
endif()
# CMake passes the flags to the link too, where the specs choose musl's
# start-up files and C library.
set(CMAKE_CXX_FLAGS_INIT "-specs=${musl_specs}")

# The program runs on this machine as it is; only its C library differs.
set(CMAKE_FIND_ROOT_PATH /usr/lib/x86_64-linux-musl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
