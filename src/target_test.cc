#include "target.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Offers `listed` to offer_name in the order given, as a folder's listing
// would, and returns the name kept: empty when none was.
std::string chosen_from(const std::vector<std::string>& listed) {
  target_path chosen = {};
  for (const std::string& name : listed) offer_name(&chosen, name.c_str());
  return chosen.name;
}

TEST(OfferName, KeepsTheFirstSpellingInByteOrderWhateverTheListingOrder) {
  // Each file system lists a folder in an order of its own, so the rule
  // must keep the same name for every order of the same entries.
  struct spellings {
    const char* what;
    std::vector<std::string> listed;
    std::string expected;
  };
  const spellings cases[] = {
      {"upper, lower and mixed case",
       {"karv.exe", "KARV.EXE", "Karv.Exe", "kARV.EXE"},
       "KARV.EXE"},
      {"spellings that differ late",
       {"karv.exe", "karv.exE", "karv.eXe"},
       "karv.eXe"},
      {"spellings that differ in the last letter alone",
       {"Karv.exe", "Karv.exE"},
       "Karv.exE"},
      // Names that are not the target, listed among its spellings, are
      // never kept, however they sort.
      {"near names among them",
       {"KARV.EX", "karv.exe", "KARV.EXE.old", "Karv.exe", "KARV.EX_"},
       "Karv.exe"},
      {"near names alone", {"KARV.EX", "KARV.EXE.old", "KARW.EXE"}, ""},
  };
  for (const spellings& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> listed = c.listed;
    std::sort(listed.begin(), listed.end());
    do {
      std::string order;
      for (const std::string& name : listed) order += " " + name;
      SCOPED_TRACE("listed as" + order);
      EXPECT_EQ(chosen_from(listed), c.expected);
    } while (std::next_permutation(listed.begin(), listed.end()));
  }
}

}  // namespace
