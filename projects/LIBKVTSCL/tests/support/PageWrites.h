// kvt_test::SubmitPage(console, operation, device, values): the page's road beside the console, as
// the page takes it: the operation page opened on a device (GetOperationDetails) and submitted by
// its Execute button with the values given (ExecuteOperation). Answers the reply's body; a page
// that does not open fails the test and answers empty.
//
// Thread-safety: as ConsoleOverHttp::Request, from any thread.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"

namespace kvt_test {

inline std::string SubmitPage(ConsoleOverHttp& console, const std::string& operation,
                              const std::string& device,
                              const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string page = console.Request("GetOperationDetails", {operation, device});
    std::smatch match;
    static const std::regex pageId("\"PageId\" : \"([^\"]+)\"");
    if (!std::regex_search(page, match, pageId)) {
        ADD_FAILURE() << "no page for " << operation << ": " << page;
        return std::string();
    }
    std::vector<std::pair<std::string, std::string>> pairs = {{"PageId", match[1].str()},
                                                              {"Button", "Execute"}};
    pairs.insert(pairs.end(), values.begin(), values.end());
    return console.RequestNamed("ExecuteOperation", pairs);
}

}  // namespace kvt_test
