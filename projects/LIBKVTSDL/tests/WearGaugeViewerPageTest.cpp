// The compiled-in viewer page is the page file, byte for byte.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "LIBKVTSDL/src/WearGaugeViewerPage.h"

namespace {

TEST(WearGaugeViewerPage, IsThePageFileUnchanged) {
    std::ifstream in(std::string(KVT_TEST_DIR) + "/../page/OrvexWearGaugeReport.htm",
                     std::ios::binary);
    ASSERT_TRUE(in.is_open());
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(KVTSDL_PRIVATE::WearGaugeViewerPage()), file);
    EXPECT_NE(file.find("<script src=\"OrvexWearGaugeReport.js\"></script>"), std::string::npos);
}

}  // namespace
