// A device's details page: named sections of (key, display text) rows, in the order appended.
//
// Section "L0" is the device's tree entry; "STATUS" holds status counts, codes and messages;
// "STR_LESS_INFO" tells the page a multi-selection has no common details; every other section is
// a labelled group of rows of a builder. An empty key continues the row above it. Values are
// display texts (DisplayText.h). Plain values: copies are deep.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"

namespace KVTSAL {

using DetailsRows = Common::vector<Common::pair<std::string, std::string>>;
using DetailsSection = Common::pair<std::string, DetailsRows>;
using DetailsPage = Common::vector<DetailsSection>;

inline constexpr char kSectionEntry[] = "L0";
inline constexpr char kSectionStatus[] = "STATUS";
inline constexpr char kSectionLessInfo[] = "STR_LESS_INFO";

inline DetailsSection MakeSection(const std::string& name) {
    return DetailsSection(name, DetailsRows());
}

inline void AddRow(DetailsSection& section, const std::string& key, const std::string& value) {
    section.second.PushBack(Common::pair<std::string, std::string>(key, value));
}

}  // namespace KVTSAL
