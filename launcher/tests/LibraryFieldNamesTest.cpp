// The assembled library: every catalogued field name its code (and the simulator built into it)
// names through StructureCatalogue::CatalogueField resolves in the structure catalogue, so no
// misspelt name reads as 0. The library holds every module whole, so this sees every name, also
// of code no test runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"

namespace {

TEST(LibraryFieldNames, EveryNameTheLibraryUsesResolves) {
    std::string unresolved;
    for (const std::string& name : StructureCatalogue::UnresolvedFieldNames())
        unresolved += name + "\n";
    EXPECT_EQ("", unresolved);
}

}  // namespace
