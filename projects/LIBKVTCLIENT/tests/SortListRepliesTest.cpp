// The sort-list replies of the browser's array, logical-drive, drive and configured-drive lists as
// the pages receive them: the filters of fixture devices registered with the device manager,
// written as JSON and compared with golden/sort_list_replies.txt.

#include <gtest/gtest.h>

#include <string>

#include "LIBKVTCLIENT/src/replies/JSONReplies.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/views/SortListBuilders.h"
#include "browser/src/views/ViewKeys.h"
#include "browser/tests/OperationTestDevices.h"
#include "tests/support/Golden.h"

namespace {

using optest::AddMenuNode;
using optest::IdOf;
using Attrs = std::map<std::string, std::string>;

void Associate(const Core::DevicePtr& device, const char* name,
               std::initializer_list<Core::DevicePtr> partners) {
    Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation(name));
    for (const Core::DevicePtr& partner : partners) association->ReceiveDevice(partner);
    device->AddAssociation(association);
}

TEST(SortListReplies, GoldenReplies) {
    const Core::DevicePtr root = AddMenuNode(Core::DevicePtr(), "MR:0", ATTR_VALUE_TYPE_MOD_ROOT);
    const Core::DevicePtr controller = AddMenuNode(root, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const auto array = [&](const std::string& key, const char* type, const char* number) {
        return AddMenuNode(controller, key, ATTR_VALUE_TYPE_ARRAY,
                           {{ATTR_NAME_ARRAY_TYPE, type}, {ATTR_NAME_ARRAY_NUMBER, number}});
    };
    const Core::DevicePtr a9 = array("AR:9", ATTR_VALUE_ARRAY_TYPE_DATA, "9");
    const Core::DevicePtr a10 = array("AR:10", ATTR_VALUE_ARRAY_TYPE_DATA, "10");
    const Core::DevicePtr cache = array("AR:3", ATTR_VALUE_ARRAY_TYPE_CACHE, "3");
    const auto logical = [](const Core::DevicePtr& parent, const std::string& key,
                            const char* offset) {
        return AddMenuNode(parent, key, ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                           {{ATTR_NAME_LOGICAL_DRIVE_TYPE, "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA"},
                            {ATTR_NAME_DATA_OFFSET, offset}});
    };
    const Core::DevicePtr ld9a = logical(a9, "LD:1", "2048");
    const Core::DevicePtr ld10 = logical(a10, "LD:2", "0");
    const Core::DevicePtr ld9b = logical(a9, "LD:3", "512");
    const Core::DevicePtr box = AddMenuNode(controller, "SE:1", ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
                                            {{ATTR_NAME_PORT, "1E"}, {ATTR_NAME_BOX, "1"}});
    const auto drive = [](const Core::DevicePtr& parent, const std::string& key,
                          const char* interfaceType, const char* driveType, const char* bay,
                          const char* kib) {
        return AddMenuNode(parent, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                           {{ATTR_NAME_INTERFACE, interfaceType},
                            {ATTR_NAME_DRIVE_TYPE, driveType},
                            {ATTR_NAME_PORT, "1E"},
                            {ATTR_NAME_BOX, "1"},
                            {ATTR_NAME_BAY, bay},
                            {ATTR_NAME_TOTAL_KB, kib}});
    };
    const Core::DevicePtr d9 =
        drive(box, "PD:1", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_DRIVE_TYPE_DATA, "2", "1000");
    const Core::DevicePtr d10 =
        drive(box, "PD:2", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_DRIVE_TYPE_DATA, "1", "1000");
    const Core::DevicePtr spare =
        drive(box, "PD:3", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_DRIVE_TYPE_SPARE, "3", "2000");
    const Core::DevicePtr sata = drive(controller, "PD:4", ATTR_VALUE_INTERFACE_SATA,
                                       ATTR_VALUE_DRIVE_TYPE_UNASSIGNED, "1", "500");
    Associate(d9, ASSOCIATION_DATA_DRIVE, {a9});
    Associate(d10, ASSOCIATION_DATA_DRIVE, {a10});
    Associate(spare, ASSOCIATION_SPARE_DRIVE, {a10, a9});

    struct Case {
        const char* name;
        void (*build)(const KVTSAL::DeviceIdList&, KVTSAL::DeviceFilter&);
        KVTSAL::DeviceIdList ids;
    };
    const Case cases[] = {
        {"no arrays", &KVTSAL::BuildArrayTypeFilter, {}},
        {"arrays of one type", &KVTSAL::BuildArrayTypeFilter, optest::IdListOf({a9, a10})},
        {"arrays of two types", &KVTSAL::BuildArrayTypeFilter, optest::IdListOf({a9, cache, a10})},
        {"logical drives", &KVTSAL::BuildLogicalDriveTypeFilter,
         optest::IdListOf({ld9a, ld10, ld9b})},
        {"no drives", &KVTSAL::BuildDriveInterfaceFilter, {}},
        {"drives of one interface", &KVTSAL::BuildDriveInterfaceFilter,
         optest::IdListOf({d9, d10})},
        {"drives of two interfaces", &KVTSAL::BuildDriveInterfaceFilter,
         optest::IdListOf({d9, sata, d10})},
        {"configured drives", &KVTSAL::BuildConfiguredDriveSortLists,
         optest::IdListOf({ld10, ld9a, ld9b, d10, d9, spare})},
    };
    std::string all;
    for (const Case& c : cases) {
        KVTSAL::DeviceFilter filter;
        filter.NAME = KVTSAL::kEmptyFilter;
        c.build(c.ids, filter);
        all += std::string(c.name) + "\n" + KVTCLIENT_PRIVATE::SortListsToJSON(filter).ToString() +
               "\n\n";
    }
    kvt::test::ExpectGolden("sort_list_replies.txt", all);
}

}  // namespace
