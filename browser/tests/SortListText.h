// A filter of sort lists as compact text for the tests: NAME, then one line per filter value,
// "value [group (set: list=indexes ...) ...] ...", indexes joined by ",".
#pragma once

#include <cstdint>
#include <string>

#include "browser/src/ValueTypes.h"

namespace sortlisttext {

inline std::string IndexText(const Common::vector<std::uint64_t>& indexes) {
    std::string text;
    for (std::uint64_t index : indexes) text += (text.empty() ? "" : ",") + std::to_string(index);
    return text;
}

inline std::string FilterText(const KVTSAL::DeviceFilter& filter) {
    std::string out = filter.NAME;
    for (const auto& [value, groups] : filter.FILTER_VALUES) {
        out += "\n" + value;
        for (const KVTSAL::Group& group : groups) {
            out += " [" + group.NAME;
            for (const auto& [set, lists] : group.GROUP_VALUES) {
                out += " (" + set + ":";
                for (const KVTSAL::SortList& list : lists)
                    out += " " + list.NAME + "=" + IndexText(list.SORTLIST);
                out += ")";
            }
            out += "]";
        }
    }
    return out;
}

}  // namespace sortlisttext
