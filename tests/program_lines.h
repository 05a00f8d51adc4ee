#ifndef FIX_NPCS_TESTS_PROGRAM_LINES_H_
#define FIX_NPCS_TESTS_PROGRAM_LINES_H_

// The program's five lines, as it writes them, for the suites to compare
// its output with.

#include <string>

inline const std::string cannot_open =
    "Cannot open KARV.EXE. Please run this program from the root Karvossa folder.\n";
inline const std::string applied =
    "Pacth applied successfully! You should go to Orvelle and enjoy watching Qelari wandering the streets!\n";
inline const std::string not_found =
    "Unable to patch KARV.EXE. Fix may already have been applied.\n";
inline const std::string read_failed =
    "Unable to read KARV.EXE. Nothing was changed.\n";
inline const std::string write_failed =
    "Unable to write KARV.EXE. The patch may not have been applied; please run this program again.\n";

#endif  // FIX_NPCS_TESTS_PROGRAM_LINES_H_
