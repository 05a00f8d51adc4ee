# The language and the warnings of every build of this repository's code:
# the program's, and the suite's, which tests/suite builds as a project of
# its own where the program is built for another system or C library.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Warnings are errors in the presets that developers and CI use
# (CMAKE_COMPILE_WARNING_AS_ERROR), not in a plain build, where a newer
# compiler's new warning should not stop a packager.
if(MSVC)
  add_compile_options(/W4)
else()
  add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wshadow)
endif()
