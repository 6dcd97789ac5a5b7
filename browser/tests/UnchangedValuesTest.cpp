// A submission that asks for what the device already has, told from one that changes something.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "browser/src/handlers/UnchangedValues.h"

namespace {

KVTSAL::OperationControl UnchangedCaseControl(const std::string& name, const std::string& current,
                                              const char* displayType = "NORMAL") {
    KVTSAL::OperationControl control;
    control.Name = name;
    control.DisplayType = displayType;
    if (!current.empty()) control.AppendOperationAttribute("CURRENT_VALUE", current);
    return control;
}

TEST(UnchangedValues, OnlyEveryValueAtItsCurrentOneChangesNothing) {
    KVTSAL::OperationDetails page("OPERATION_WRITE_ANY");
    KVTSAL::OperationControl mode = UnchangedCaseControl("MODE", "A");
    KVTSAL::OperationControlList belowB;
    belowB.PushBack(UnchangedCaseControl("LEVEL", "1"));
    mode.AddValueWithChildren("B", belowB);
    page.Controls.PushBack(mode);
    page.Controls.PushBack(UnchangedCaseControl("DRIVES", "d1|d2"));
    page.Controls.PushBack(UnchangedCaseControl("SIZE", ""));
    page.Controls.PushBack(UnchangedCaseControl("FIXED", "", "HIDDEN"));

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Row {
        const char* what;
        Pairs submitted;
        bool unchanged;
    };
    const Row rows[] = {
        {"the current value, with the page's own pairs",
         {{"PageId", "p"}, {"MODE", "A"}, {"Button", "Execute"}},
         true},
        {"another value", {{"MODE", "B"}}, false},
        {"the same drives in another order", {{"DRIVES", "d2|d1"}}, true},
        {"fewer drives", {{"DRIVES", "d1"}}, false},
        {"a value without a current one", {{"MODE", "A"}, {"SIZE", "100"}}, false},
        {"a hidden fixed part of the request", {{"MODE", "A"}, {"FIXED", "x"}}, true},
        {"a child below a value not chosen", {{"MODE", "A"}, {"LEVEL", "1"}}, false},
        {"a pair no control names", {{"MODE", "A"}, {"OTHER", "1"}}, false},
        {"nothing but the page's own pairs", {{"Button", "Execute"}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KVTSAL::NameValueList values;
        for (const auto& [name, value] : row.submitted)
            values.PushBack(Common::pair<std::string, std::string>(name, value));
        EXPECT_EQ(row.unchanged, KVTSAL::SubmissionChangesNothing(page, values));
    }
}

}  // namespace
