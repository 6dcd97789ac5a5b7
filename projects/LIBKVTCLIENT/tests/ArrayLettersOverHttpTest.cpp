// Array letters from the page, over HTTP on the default simulated machine: the controller in
// slot 4 letters its arrays by their lowest logical drive, so a new logical drive numbered below
// those of the earlier arrays takes letter A and moves theirs up. The result says so, and the
// tree lists the arrays by letter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"

namespace {

class ArrayLettersFromThePage : public kvt_test::PageOverHttp {};

constexpr char kRenamedNote[] = "STR_CREATE_LOGICAL_DRIVE_ARRAYS_RENAMED";

// A new array of CN1:1:1 on slot 4's controller and a logical drive on it, as the page makes
// them: the result warns when renamed says so, and the arrays are listed A, B, C.
void ExpectCreateOnANewArray(kvt_test::PageClient& app, bool renamed) {
    const std::vector<std::string> controllers = app.Controllers();
    ASSERT_EQ(2u, controllers.size());
    const std::string controller = controllers[1];
    const std::vector<std::string> free = app.List("TypeUnassignedDrive", controller);
    ASSERT_FALSE(free.empty());
    app.Open("OPERATION_WRITE_CREATE_ARRAY", controller);
    const std::string made = app.Execute({{"STR_MSG_SEL_PDRIVES_FOR_ARRAY", free.front()}});
    EXPECT_EQ("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", kvt_test::PageName(made)) << made;
    const std::string done = app.Execute({{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}});
    EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
    EXPECT_EQ(renamed, done.find(kRenamedNote) != std::string::npos) << done;
    EXPECT_EQ(
        app.List("TypeLogicalArray", controller),
        (std::vector<std::string>{controller + ",A:0", controller + ",A:1", controller + ",A:2"}));
}

// Arrays A and B hold logical drives 5 and 6: the new drive is number 0, its array becomes A and
// theirs B and C, and the result says so.
TEST_F(ArrayLettersFromThePage, ANewLogicalDriveBeforeTheOthersRenamesTheirArrays) {
    LoadEditedDefault({{R"("name": "vm-store")", R"("name": "vm-store", "number": 5)"},
                       {R"("name": "db")", R"("name": "db", "number": 6)"}});
    RunPage([&](kvt_test::PageClient& app) { ExpectCreateOnANewArray(app, true); });
}

// On the machine as it ships the new drive follows the others (number 2): no warning, and the
// new array is listed last.
TEST_F(ArrayLettersFromThePage, ANewLogicalDriveAfterTheOthersRenamesNothing) {
    LoadDefault();
    RunPage([&](kvt_test::PageClient& app) { ExpectCreateOnANewArray(app, false); });
}

}  // namespace
