// The diagnostic visits of drive cages, expanders, external array controllers and host bus
// adapters: where their commands go, and the identity structures made from their attributes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ExternalArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using DiNode = ReadDeviceDiagnosticInfo::Node;

// Drive index 261 is 0x0105, the number the expander and external controller tests give their
// devices. It is above 255 on purpose of those tests: both bytes of the number then show up in the
// command.
constexpr char kDeviceInfoConfig[] = R"({
  "name": "device-info-collectors",
  "controllers": [
    {"id": "ctl", "model": "ZK RA-840", "serial": "ZKDIC001", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxPhysicalDrives": 512,
     "ports": [{"name": "1I"}], "enclosures": [{"port": "1I", "box": 1, "bays": 4}],
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300, "index": 261}]}
  ]
})";

std::string DiField(const DiNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(key);
    return it != map.End() ? it->second.ToString() : std::string("<none>");
}
std::vector<DiNode> DiKids(const DiNode& node) {
    return std::vector<DiNode>(node->ChildrenBegin(), node->ChildrenEnd());
}
// The members of an identity structure as "name=value/size".
std::vector<std::string> DiMembers(const DiNode& structure) {
    std::vector<std::string> out;
    for (const DiNode& member : DiKids(structure))
        out.push_back(DiField(member, ATTR_NAME_NAME) + "=" + DiField(member, ATTR_NAME_VALUE) +
                      "/" + DiField(member, ATTR_NAME_SIZE));
    return out;
}
// EXPECT is used because the ASSERT macros need a function returning void. If the result carries
// no tree, an empty node is returned, so callers can go on dereferencing it and fail on their own
// child counts.
DiNode DiTree(const Core::OperationReturn& result) {
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    const Core::AttributeValue data = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
    const DiNode* tree = data.Get<DiNode>();
    return tree != nullptr ? *tree : DiNode(new Core::AttributeComposite());
}

// Builds a new simulator, root and controller for each test. A test attaches its device, takes a
// log mark, runs Collect and passes the mark to Sent, so commands issued during setup are not
// counted.
class DeviceInfoCollectors : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        // The configuration has to be loaded first, because AdapterAddress looks up the id "ctl"
        // that it defines.
        LoadConfig(kDeviceInfoConfig);
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("ctl"), 32, 512, "ctl"));
        root_->ReceiveDevice(controller_);
    }
    // A device address of the controller numbered `number` (field 19, decimal).
    std::string NumberedAddress(std::uint16_t number, const std::string& kind) {
        DeviceAddress::Fields f;
        DeviceAddress::Split(PhysicalAddress("ctl", number, kind), f);
        // The number is written in decimal, so 0x0105 becomes "261"; the other fields stay as
        // PhysicalAddress made them.
        f[DeviceAddress::kDeviceNumber] = std::to_string(number);
        return DeviceAddress::Join(f);
    }
    DiNode Collect(const Core::DevicePtr& device) {
        return DiTree(device->PerformOperation(read_));
    }
    // The BMIC commands logged since mark as "opcode:parameter:index byte".
    std::vector<std::string> Sent(std::uint64_t mark) {
        std::vector<std::string> sent;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark)) {
            // Checked before the filter below, so plain SCSI commands must not change state
            // either, although they are left out of the returned list.
            EXPECT_FALSE(r.ChangesState()) << "a diagnostic read never writes";
            if (!r.bmicOpcode) continue;
            char text[40];
            // The text takes 14 characters, as in "65:00000102:00". A command block too short to
            // have a byte 9 prints EE there, which matches none of the expected strings.
            std::snprintf(text, sizeof text, "%02X:%08X:%02X", *r.bmicOpcode, r.bmicParameter,
                          r.cdb.size() > 9 ? r.cdb[9] : 0xEE);
            sent.push_back(text);
        }
        return sent;
    }

    Common::shared_ptr<ReadDeviceDiagnosticInfo> read_{new ReadDeviceDiagnosticInfo()};
    Core::DevicePtr root_, controller_;
};

TEST_F(DeviceInfoCollectors, CageIsSensedAtItsBusParametersAddress) {
    // The first byte is 0x02 and the second 0x01, so the expected parameter is 1 x 256 + 2 =
    // 0x0102. Swapped bytes would give 0x0201 and be noticed.
    const Core::DevicePtr cage(new Schema::DriveCage(0x02, 0x01, "1I", PhysicalDriveMap(512)));
    controller_->ReceiveDevice(cage);
    const std::uint64_t mark = machine_->Log().Mark();
    const DiNode root = Collect(cage);
    EXPECT_EQ(ATTR_VALUE_TYPE_DRIVE_CAGE, DiField(root, ATTR_NAME_TYPE));
    const std::vector<std::string> sent = Sent(mark);
    // Stops the test here, since back() on an empty vector is undefined. Only the last command is
    // compared, so others may come before it.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ("65:00000102:00", sent.back()) << "second byte x 256 + first byte";
    ASSERT_EQ(1u, root->ChildCount());
    EXPECT_EQ("SENSE_BUS_PARAMETERS", DiField(*root->ChildrenBegin(), ATTR_NAME_NAME));

    machine_->Inject(sim::Fault::Reject().OnBmic(0x65));
    const DiNode refused = Collect(cage);
    ASSERT_EQ(1u, refused->ChildCount()) << "only the failure record";
    // GetName is the node's own name, whereas DiField reads the name attribute in its value. The
    // error name sits one level down, on the first entry of the failure record.
    EXPECT_EQ(ATTR_NAME_ERROR, (*(*refused->ChildrenBegin())->ChildrenBegin())->GetName());
}

TEST_F(DeviceInfoCollectors, ExpanderStatusIsAddressedByItsNumberAlone) {
    const Core::DevicePtr expander(new Schema::Expander(NumberedAddress(0x0105, "EXPANDER")));
    controller_->ReceiveDevice(expander);
    const std::uint64_t mark = machine_->Log().Mark();
    const DiNode root = Collect(expander);
    EXPECT_EQ(ATTR_VALUE_TYPE_EXPANDER, DiField(root, ATTR_NAME_TYPE));
    // The number 0x0105 is split: its low byte 05 becomes the top byte of the parameter and its
    // high byte 01 goes into the index byte. Comparing the whole list also shows that no second
    // BMIC command is sent.
    EXPECT_EQ((std::vector<std::string>{"15:05000000:01"}), Sent(mark));
    ASSERT_EQ(1u, root->ChildCount());
    EXPECT_EQ("PHYSICAL_DRIVE_STATUS", DiField(*root->ChildrenBegin(), ATTR_NAME_NAME));
}

TEST_F(DeviceInfoCollectors, ExternalControllerStatusThenItsDeviceInfo) {
    const Core::DevicePtr external(
        new Schema::ExternalArrayController(NumberedAddress(0x0105, "EXTERNAL_ARRAY_CONTROLLER")));
    controller_->ReceiveDevice(external);
    // The visit takes the concrete type. The cast is valid because the object was created as an
    // ExternalArrayController just above.
    auto& eac = static_cast<Schema::ExternalArrayController&>(*external);
    // Without any of the eight attributes: an empty DEVICE_INFO after the status.
    DiNode root = DiTree(read_->VisitExternalArrayController(eac));
    std::vector<DiNode> kids = DiKids(root);
    ASSERT_EQ(2u, kids.size());
    EXPECT_EQ("PHYSICAL_DRIVE_STATUS", DiField(kids[0], ATTR_NAME_NAME));
    EXPECT_EQ("DEVICE_INFO", DiField(kids[1], ATTR_NAME_NAME));
    EXPECT_EQ("<none>", DiField(kids[1], ATTR_NAME_SIZE));
    EXPECT_TRUE(DiMembers(kids[1]).empty());

    external->SetAttributeFromString(ATTR_NAME_WWID, "50014380ABCD0001");
    external->SetAttributeFromString(ATTR_NAME_VENDOR_ID, "ZKT");
    // Set but empty, this attribute still yields a member of size 0, while the attributes left
    // unset yield none.
    external->SetAttributeFromString(ATTR_NAME_ENCLOSURE_ADDRESS, "");
    // With the status command refused, DEVICE_INFO must still follow as the second child, since it
    // is made from attributes and not from the reply.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x15));
    root = DiTree(read_->VisitExternalArrayController(eac));
    kids = DiKids(root);
    ASSERT_EQ(2u, kids.size());
    EXPECT_EQ(ATTR_NAME_ERROR, (*kids[0]->ChildrenBegin())->GetName()) << "its failure record";
    // The vendor comes before the WWID although it was set after it, so the order of setting does
    // not decide the order of members.
    EXPECT_EQ((std::vector<std::string>{"VendorID=ZKT/3", "WWID=50014380ABCD0001/16",
                                        "EnclosureAddress=/0"}),
              DiMembers(kids[1]));
}

TEST_F(DeviceInfoCollectors, HostBusAdapterInfoFromItsAttributes) {
    // The size is the length of the text, 10 for "ZL SAS HBA". An adapter type without a text of
    // its own is shown as its raw value, and a missing one as an empty member rather than no
    // member.
    const struct {
        const char* type;  // nullptr: no attribute
        const char* text;
        const char* size;
    } cases[] = {
        {ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA, "ZL SAS HBA", "10"},
        {ATTR_VALUE_ADAPTER_TYPE_NVME, "NVMe", "4"},
        {ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA, "Generic HBA", "11"},
        {"ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER",
         "ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER", "48"},
        {nullptr, "", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Core::DevicePtr hba(new Schema::HostBusAdapter("hba"));
        root_->ReceiveDevice(hba);
        if (c.type) hba->SetAttributeFromString(ATTR_NAME_ADAPTER_TYPE, c.type);
        hba->SetAttributeFromString(ATTR_NAME_MARKETING_NAME, "ZK SA-16");
        hba->SetAttributeFromString(ATTR_NAME_SERIAL_NUMBER, "HB0001");
        const std::uint64_t mark = machine_->Log().Mark();
        const DiNode root = Collect(hba);
        // Looks at the unfiltered log, so a plain SCSI command would fail this too, not just a
        // BMIC one.
        EXPECT_TRUE(machine_->Log().Since(mark).empty()) << "no command at all";
        EXPECT_EQ(ATTR_VALUE_TYPE_HBA, DiField(root, ATTR_NAME_TYPE));
        ASSERT_EQ(1u, root->ChildCount());
        const DiNode info = *root->ChildrenBegin();
        EXPECT_EQ("HOST_BUS_ADAPTER_INFO", DiField(info, ATTR_NAME_NAME));
        EXPECT_EQ((std::vector<std::string>{"MarketingName=ZK SA-16/8",
                                            std::string("AdapterType=") + c.text + "/" + c.size,
                                            "SerialNumber=HB0001/6"}),
                  DiMembers(info));
        // Takes the adapter off the root again, so the next case does not start with the previous
        // one still attached.
        root_->RemoveDevice(hba);
    }
}

}  // namespace
