// A submission that asks for what the device already has (UnchangedValues.h).

#include "browser/src/handlers/UnchangedValues.h"

#include <algorithm>
#include <vector>

#include "browser/src/handlers/HandlerHelpers.h"

namespace KVTSAL {

namespace {

// The pairs of a submission that are the page's own, not values of its controls.
bool IsPagePair(const std::string& name) {
    return IsOneOfIds(name, {"Button", "Confirmed", "Operation", "PageId"});
}

const std::string* SubmittedValueOf(const NameValueList& values, const std::string& name) {
    for (const auto& pair : values)
        if (pair.first == name) return &pair.second;
    return nullptr;
}

// The controls the submission fills: each of the list, and below one only the children of the
// value submitted for it.
void ActiveControls(const OperationControlList& controls, const NameValueList& values,
                    std::vector<const OperationControl*>& active) {
    for (const OperationControl& control : controls) {
        active.push_back(&control);
        const std::string* chosen = SubmittedValueOf(values, control.Name);
        if (!chosen) continue;
        for (const auto& entry : control.ValuesAndChildren)
            if (entry.first == *chosen) ActiveControls(entry.second, values, active);
    }
}

// A value of several ("a|b") is the same set in any order.
bool SameValue(const std::string& given, const std::string& current) {
    if (given == current) return true;
    const IdList givenList = SplitPipeList(given);
    const IdList currentList = SplitPipeList(current);
    std::vector<std::string> a(givenList.begin(), givenList.end());
    std::vector<std::string> b(currentList.begin(), currentList.end());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a.size() > 1 && a == b;
}

}  // namespace

bool SubmissionChangesNothing(const OperationDetails& page, const NameValueList& values) {
    std::vector<const OperationControl*> active;
    ActiveControls(page.Controls, values, active);
    bool compared = false;
    for (const auto& [name, value] : values) {
        if (IsPagePair(name)) continue;
        const auto control =
            std::find_if(active.begin(), active.end(),
                         [&](const OperationControl* c) { return c->Name == name; });
        if (control == active.end()) return false;
        bool hasCurrent = false;
        for (const auto& attribute : (*control)->OperationAttributes)
            hasCurrent = hasCurrent || attribute.first == "CURRENT_VALUE";
        // A hidden control without a current value carries a fixed part of the request.
        if (!hasCurrent && (*control)->DisplayType == "HIDDEN") continue;
        if (!hasCurrent || !SameValue(value, (*control)->GetCurrentValue())) return false;
        compared = true;
    }
    return compared;
}

}  // namespace KVTSAL
