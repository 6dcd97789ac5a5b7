// Drive types of small controllers, the drivetype= answers, the numeric sub-option range check,
// the selected-drive lines and the cache-ratio mark.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/tests/support/CapabilityTrees.h"

namespace {

using namespace KVTSCL_PRIVATE;
using kvt_test::Cap;
using kvt_test::CapAttributes;
using kvt_test::CapClass;
using kvt_test::CapInstance;
using kvt_test::CapRoot;
using kvt_test::NewPlainNode;

// A controller below a root of its own (a device reaches its parent only below the top), kept
// for the test's life.
Core::DevicePtr Controller(const CapAttributes& more = {}) {
    static std::vector<Core::DevicePtr> roots;
    roots.push_back(NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "root"}}));
    CapAttributes attributes = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                {"ATTR_NAME_CONTROLLER_NAME", "ZK RA-840"},
                                {"ATTR_NAME_UNIQUE_ID", "ctl"}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    return NewPlainNode(attributes, roots.back());
}

Core::DevicePtr ControllerDrive(const Core::DevicePtr& parent, const std::string& at,
                                const std::string& interface, const CapAttributes& more = {}) {
    const std::size_t a = at.find(':');
    const std::size_t b = at.rfind(':');
    CapAttributes attributes = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                {"ATTR_NAME_UNIQUE_ID", "id-" + at},
                                {"ATTR_NAME_PORT", at.substr(0, a)},
                                {"ATTR_NAME_BOX", at.substr(a + 1, b - a - 1)},
                                {"ATTR_NAME_BAY", at.substr(b + 1)},
                                {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}};
    if (!interface.empty()) attributes.push_back({"ATTR_NAME_INTERFACE", interface});
    attributes.insert(attributes.end(), more.begin(), more.end());
    return NewPlainNode(attributes, parent);
}

const CapAttributes kOpal = {
    {"ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL", "ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE"}};

class DriveTypes : public ::testing::Test {
protected:
    void SetUp() override { g_cliErrorCode = 0; }
    void TearDown() override { g_cliErrorCode = 0; }
    std::string Take() {
        const std::string text = out_.GetString();
        out_.Clear();
        return text;
    }

    Common::OutputStreamToBuffer out_;
    CMFacade facade_{CLIPrinter(&out_, true)};
};

TEST_F(DriveTypes, KeysWordsAndSedKinds) {
    const Core::DevicePtr controller = Controller();
    const Core::DevicePtr opalSsd =
        ControllerDrive(controller, "1I:1:1", "ATTR_VALUE_INTERFACE_SAS_SSD",
                        {kOpal[0], {"ATTR_NAME_BLOCK_SIZE", "4096"}});
    EXPECT_EQ(GetDriveTypeKey(opalSsd, true), "ATTR_VALUE_ARRAY_DRIVE_SAS_SSD_OPAL_SED_4K");
    EXPECT_EQ(GetDriveTypeKey(opalSsd, false), "ATTR_VALUE_ARRAY_DRIVE_SAS_SSD_4K");
    EXPECT_EQ(GetDriveTypeWord(opalSsd, true), "sas_ssd_opal_sed_4k");
    EXPECT_TRUE(IsSelfEncryptingDrive(opalSsd));
    EXPECT_EQ(GetSedKindKey(opalSsd), "ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL");

    // Both kinds: OPAL in the key, enterprise as the kind.
    const Core::DevicePtr both =
        ControllerDrive(controller, "1I:1:2", "ATTR_VALUE_INTERFACE_SATA",
                        {kOpal[0],
                         {"ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE",
                          "ATTR_VALUE_DRIVE_MANAGED_SED_IS_ENTERPRISE_TRUE"},
                         {"ATTR_NAME_BLOCK_SIZE", "512"}});
    EXPECT_EQ(GetDriveTypeKey(both, true), "ATTR_VALUE_ARRAY_DRIVE_SATA_HDD_OPAL_SED");
    EXPECT_EQ(GetSedKindKey(both), "ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE");

    const Core::DevicePtr noInterface = ControllerDrive(controller, "1I:1:3", "");
    EXPECT_EQ(GetDriveTypeKey(noInterface, true), "ATTR_VALUE_ARRAY_DRIVE__HDD");
    EXPECT_TRUE(HasNoDriveTypeWord(noInterface));
    EXPECT_FALSE(HasNoDriveTypeWord(opalSsd));
    EXPECT_TRUE(HasNoDriveTypeWord(Core::DevicePtr()));
    EXPECT_TRUE(HasNoDriveTypeWord(controller));
    EXPECT_FALSE(IsSelfEncryptingDrive(noInterface));
    EXPECT_EQ(GetSedKindKey(noInterface), "");

    std::string typed = "SaTa_HdD";
    EXPECT_TRUE(ParseDriveType(facade_, typed, true));
    EXPECT_EQ(typed, "ATTR_VALUE_ARRAY_DRIVE_SATA_HDD");
    typed = "sas";
    EXPECT_FALSE(ParseDriveType(facade_, typed, true));
    EXPECT_EQ(typed, "?");
    EXPECT_EQ(Take(), "Invalid drive type specified.\n");
    EXPECT_EQ(g_cliErrorCode, 0);
    for (std::string same : {"", "?"}) {
        const std::string before = same;
        EXPECT_TRUE(ParseDriveType(facade_, same, true));
        EXPECT_EQ(same, before);
    }
}

TEST_F(DriveTypes, TheControllersTypesAnswerTheOption) {
    const Core::DevicePtr mixed = Controller();
    ControllerDrive(mixed, "1I:1:3", "ATTR_VALUE_INTERFACE_SATA_SSD");
    ControllerDrive(mixed, "1I:1:1", "ATTR_VALUE_INTERFACE_NVME_SSD");
    ControllerDrive(mixed, "1I:1:2", "ATTR_VALUE_INTERFACE_SAS");
    ControllerDrive(mixed, "1I:1:4", "ATTR_VALUE_INTERFACE_SAS");
    EXPECT_FALSE(ResolveDriveTypeOption(facade_, mixed, "?", true, false));
    EXPECT_EQ(Take(), "\nAvailable options are:\n   nvme_ssd\n   sas_hdd\n   sata_ssd\n\n");

    // OPAL SAS HDDs under a controller that does not manage SEDs count as plain SAS HDDs.
    const Core::DevicePtr opal = Controller();
    ControllerDrive(opal, "1I:1:1", "ATTR_VALUE_INTERFACE_SAS", kOpal);
    ControllerDrive(opal, "1I:1:2", "ATTR_VALUE_INTERFACE_SATA",
                    {kOpal[0], {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"}});
    EXPECT_FALSE(ResolveDriveTypeOption(facade_, opal, "?", true, false));
    EXPECT_EQ(Take(), "\nAvailable options are:\n   sas_hdd\n\n");
    EXPECT_TRUE(ResolveDriveTypeOption(facade_, opal, "sas_hdd", true, false));
    EXPECT_EQ(Take(), "");
    EXPECT_FALSE(ResolveDriveTypeOption(facade_, opal, "ATTR_VALUE_ARRAY_DRIVE_SAS_HDD_OPAL_SED",
                                        true, false));
    const std::string refusal = Take();
    EXPECT_EQ(refusal.rfind("\nError: \"ATTR_VALUE_ARRAY_DRIVE_SAS_HDD_OPAL_SED\" is not a valid "
                            "option for",
                            0),
              0u)
        << refusal;
    EXPECT_NE(refusal.find("\n\nAvailable options are:\n   sas_hdd\n\n"), std::string::npos)
        << refusal;
    EXPECT_EQ(g_cliErrorCode, 1);
    EXPECT_FALSE(ResolveDriveTypeOption(facade_, opal, "?", true, true));
    EXPECT_EQ(Take(), "\nAvailable options are:\n   sas_hdd_opal_sed\n\n");

    const Core::DevicePtr empty = Controller();
    EXPECT_FALSE(ResolveDriveTypeOption(facade_, empty, "?", false, false));
    EXPECT_EQ(Take(), "\n   There are no options currently available.\n\n");
    EXPECT_TRUE(ResolveDriveTypeOption(facade_, empty, "sas_hdd", false, false));
    EXPECT_EQ(Take(), "");
}

// The local key cache's retry count: a class of 1 to 10 below the "enabled" choice.
Core::DevicePtr KeyCacheController(bool withMaximum) {
    Cap enable = CapClass("ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE", false);
    Cap on = CapInstance(enable, "ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE");
    CapAttributes bounds = {{"ATTR_NAME_MINIMUM_VALUE", withMaximum ? "1" : "0"}};
    if (withMaximum) bounds.push_back({"ATTR_NAME_MAXIMUM_VALUE", "10"});
    Cap retries = CapClass("ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS", true, bounds);
    CapInstance(retries, "3", true, true);
    on->ReceiveCapability(retries);
    CapInstance(enable, "ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_FALSE");
    return kvt_test::NewOfferingNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}},
                                     "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE",
                                     CapRoot({enable}));
}

TEST_F(DriveTypes, NumericSubOptionRange) {
    auto check = [this](const Core::DevicePtr& controller, const std::string& value) {
        return facade_.CheckNumericOptionRange(
            controller, "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE",
            "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS", value, "retrycnt",
            "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE",
            "ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE");
    };
    const Core::DevicePtr controller = KeyCacheController(true);
    const std::string range = "retrycnt\nAvailable options are:\n   min: 1\n   max: 10\n";
    struct Case {
        std::string value;
        bool accepted;
        std::string printed;
    };
    for (const Case& c : std::vector<Case>{
             {"?", false, range},
             {"7", true, ""},
             {"", true, ""},
             {"11", false, "Invalid parameters. " + range},
             {"-1", false, "Invalid parameters. " + range},
             {"7a", false, "Invalid parameters. " + range},
             // Read modulo 2^32 it would be 1, inside the range.
             {"4294967297", false, "Invalid parameters. " + range},
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(check(controller, c.value), c.accepted);
        EXPECT_EQ(Take(), c.printed);
    }
    EXPECT_EQ(g_cliErrorCode, 0);
    const Core::DevicePtr unbounded = KeyCacheController(false);
    EXPECT_TRUE(check(unbounded, "0"));
    EXPECT_FALSE(check(unbounded, "1"));
    Take();
}

TEST_F(DriveTypes, SelectedDrivesAndArrayFunctions) {
    const Core::DevicePtr controller =
        Controller({{"ATTR_NAME_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_0_100"}});
    const Core::DevicePtr first = ControllerDrive(controller, "1I:1:1", "ATTR_VALUE_INTERFACE_SAS");
    ControllerDrive(controller, "2I:1:3", "ATTR_VALUE_INTERFACE_SATA_SSD");
    Cap selection = CapRoot({});
    for (const char* id : {"id-2I:1:3", "id-1I:1:1", "id-1I:1:1", "id-9I:9:9"}) {
        Cap named(new Core::Capability());
        named->SetAttribute("ATTR_NAME_UNIQUE_ID", Core::AttributeValue(id));
        selection->ReceiveCapability(named);
    }
    EXPECT_EQ(FormatSelectedDrives(first, selection, false),
              "   physicaldrive 1I:1:1\n   physicaldrive 2I:1:3\n");
    EXPECT_EQ(FormatSelectedDrives(controller, selection, true),
              "   physicaldrive 1I:1:1        sas_hdd\n   physicaldrive 2I:1:3        sata_ssd\n");
    EXPECT_EQ(FormatSelectedDrivesOfType(controller, selection, "sas_hdd"),
              "   physicaldrive 1I:1:1\n");
    EXPECT_EQ(FormatSelectedDrivesOfType(controller, selection, "ATTR_VALUE_ARRAY_DRIVE_SAS_HDD"),
              "   physicaldrive 1I:1:1\n");
    EXPECT_EQ(GetDriveIdByUniqueId(first, "id-2I:1:3"), "2I:1:3");
    EXPECT_EQ(GetDriveIdByUniqueId(controller, "none"), "");

    // The current ratio at either end of the list, and a value that is no ratio key.
    const std::string options =
        "\nAvailable options are:\n   0% read / 100% write\n   .\n   .\n"
        "   100% read / 0% write\n";
    std::string text = options;
    MarkCurrentCacheRatio(text, controller);
    EXPECT_EQ(text,
              "\nAvailable options are:\n   0% read / 100% write (current value)\n   .\n"
              "   .\n   100% read / 0% write\n");
    text = options;
    MarkCurrentCacheRatio(
        text, NewPlainNode({{"ATTR_NAME_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_100_0"}}));
    EXPECT_EQ(text,
              "\nAvailable options are:\n   0% read / 100% write\n   .\n   .\n"
              "   100% read / 0% write (current value)\n");
    text = options;
    MarkCurrentCacheRatio(text, NewPlainNode({{"ATTR_NAME_CACHE_RATIO", "25_75"}}));
    EXPECT_EQ(text, options);

    // An array with two data drives and one logical drive that is not OK.
    const Core::DevicePtr array =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"}}, controller);
    Common::shared_ptr<Core::DeviceAssociation> data(
        new Core::DeviceAssociation("ASSOCIATION_DATA_DRIVE"));
    data->ReceiveDevice(first);
    array->AddAssociation(data);
    EXPECT_EQ(CountArrayDataDrives(array), 1);
    EXPECT_EQ(CountArrayDataDrives(first), -1);
    EXPECT_EQ(GetArrayDriveTypeKey(array), "ATTR_VALUE_ARRAY_DRIVE_SAS_HDD");
    EXPECT_TRUE(AreArrayLogicalDrivesOK(array));
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                  {"ATTR_NAME_UNIQUE_ID", "ld"},
                  {"ATTR_NAME_DRIVE_NUMBER", "0"},
                  {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}},
                 array);
    EXPECT_FALSE(AreArrayLogicalDrivesOK(array));
    EXPECT_TRUE(AreArrayLogicalDrivesOK(controller));
    EXPECT_EQ(CountArrayLogicalDrives(array), 1);
    EXPECT_EQ(GetLogicalDriveNumberByUniqueId(first, "ld"), "1");

    AttributePairs raid1;
    raid1.PushBack(AttributePairs::value_type("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"));
    AttributePairs raid5;
    raid5.PushBack(AttributePairs::value_type("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"));
    EXPECT_FALSE(IsParityInitMethodAllowed(controller, "rapid", raid1));
    EXPECT_TRUE(IsParityInitMethodAllowed(controller, "rapid", raid5));
    EXPECT_TRUE(IsParityInitMethodAllowed(controller, "Rapid", raid1));
}

// Selectable devices sit four levels below the capability's root; a node there without an id
// does not make the empty id selectable.
TEST(SelectableDevices, AnIdFourLevelsDown) {
    Cap levels[4];
    levels[0] = CapRoot({});
    for (int i = 1; i < 4; ++i) {
        levels[i] = Cap(new Core::Capability());
        levels[i - 1]->ReceiveCapability(levels[i]);
    }
    Cap named(new Core::Capability());
    named->SetAttribute("ATTR_NAME_UNIQUE_ID", Core::AttributeValue("pd-7"));
    levels[3]->ReceiveCapability(named);
    levels[3]->ReceiveCapability(Cap(new Core::Capability()));
    const Core::DevicePtr device =
        kvt_test::NewOfferingNode({}, "OPERATION_WRITE_TEST_SELECT", levels[0]);
    const auto operation = device->GetOperation("OPERATION_WRITE_TEST_SELECT");
    EXPECT_TRUE(IsSelectableDevice(device, operation, "pd-7"));
    EXPECT_FALSE(IsSelectableDevice(device, operation, "pd-8"));
    EXPECT_FALSE(IsSelectableDevice(device, operation, ""));
    EXPECT_TRUE(HasChildWithUniqueId(levels[3], "pd-7"));
}

}  // namespace
