// Display names of devices, built from the attributes of small device trees.

#include "LIBKVTCOMMON/src/services/DisplayNames.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;
using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

struct NameNode {
    static constexpr const char* kRegistryType = "ATTR_VALUE_TYPE_TEST_NAME_NODE";
};

Core::DevicePtr Node(const char* type, const std::string& key, Attributes attributes = {}) {
    Core::DevicePtr device = Make<NameNode>(type, key);
    for (const auto& [name, value] : attributes)
        device->SetAttribute(name, Core::AttributeValue(value));
    return device;
}

// parent, with child below it; answers child.
Core::DevicePtr Below(const Core::DevicePtr& parent, const Core::DevicePtr& child) {
    parent->ReceiveDevice(child);
    return child;
}

Core::DevicePtr MakerController(const char* vendor) {
    return Node(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ctl",
                {{ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001"},
                 {ATTR_NAME_CONTROLLER_VENDOR_ID, vendor}});
}

TEST(MakerIdentity, TheControllersTrimmedVendorIdDecides) {
    struct Case {
        const char* vendor;
        bool maker;
    };
    const Case cases[] = {{"ZL", true},  {"ZL  ", true},     {"  Vantor\t", true},
                          {"zl", false}, {"Vantor2", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        const Core::DevicePtr controller = MakerController(c.vendor);
        const Core::DevicePtr drive = Below(Below(controller, Node(ATTR_VALUE_TYPE_ARRAY, "a")),
                                            Node(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "d"));
        EXPECT_EQ(c.maker, KVTCOMMON::IsVantorVendorDevice(drive));
        EXPECT_EQ(c.maker, KVTCOMMON::IsVantorVendorDevice(controller));
    }
    // No controller above: the topmost device has no vendor id.
    EXPECT_EQ("", KVTCOMMON::GetControllerVendorId(Node(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "d")));
    EXPECT_FALSE(KVTCOMMON::IsVantorVendorDevice(Core::DevicePtr()));
}

TEST(DisplayNames, Controllers) {
    struct Case {
        const char* label;
        const char* type;
        Attributes attributes;
        const char* name;
    };
    const Case cases[] = {
        {"slot",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_MARKETING_NAME, "M"}, {ATTR_NAME_SLOT, "3"}},
         "M in slot 3"},
        {"embedded",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_MARKETING_NAME, "M"}, {ATTR_NAME_SLOT, "0"}},
         "M in Embedded Slot"},
        {"unknown slot",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_MARKETING_NAME, "M"}, {ATTR_NAME_SLOT, "ATTR_VALUE_SLOT_UNKNOWN"}},
         "M in Unknown Slot"},
        {"location",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_MARKETING_NAME, "M"},
          {ATTR_NAME_SLOT, "3"},
          {ATTR_NAME_CABINET, "1"},
          {ATTR_NAME_CELL, "2"},
          {ATTR_NAME_IO_CABINET, "3"},
          {ATTR_NAME_IO_BAY, "4"},
          {ATTR_NAME_IO_CHASSIS, "5"}},
         "M in slot 3 (1,2,3,4,5)"},
        {"four of five",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_MARKETING_NAME, "M"},
          {ATTR_NAME_SLOT, "3"},
          {ATTR_NAME_CABINET, "1"},
          {ATTR_NAME_CELL, "2"},
          {ATTR_NAME_IO_CABINET, "3"},
          {ATTR_NAME_IO_BAY, "4"}},
         "M in slot 3"},
        {"location without slot",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_MARKETING_NAME, "M"},
          {ATTR_NAME_CABINET, "1"},
          {ATTR_NAME_CELL, "2"},
          {ATTR_NAME_IO_CABINET, "3"},
          {ATTR_NAME_IO_BAY, "4"},
          {ATTR_NAME_IO_CHASSIS, "5"}},
         "M"},
        {"no marketing name", ATTR_VALUE_TYPE_ARRAY_CONTROLLER, {}, "Fennix Controller"},
        {"generic",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER}},
         "Generic Array Controller"},
        {"dravel, RAID mode",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL},
          {ATTR_NAME_HBA_MODE_SUPPORTED, ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_CONTROLLER_NAME, "X"},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_QUORVEX},
          {ATTR_NAME_SLOT, "2"}},
         "Dravel Controller (RAID Mode) in slot 2"},
        {"dravel, other mode",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL},
          {ATTR_NAME_HBA_MODE_SUPPORTED, ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_CONTROLLER_NAME, "X"}},
         "Dravel Controller (Unsupported Mode)"},
        {"mixed mode",
         ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
         {{ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL},
          {ATTR_NAME_HBA_MODE_SUPPORTED, ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_CONTROLLER_NAME, "X"}},
         "Dravel Controller"},
        {"host bus adapter",
         ATTR_VALUE_TYPE_HBA,
         {{ATTR_NAME_MARKETING_NAME, "H"}, {ATTR_NAME_SLOT, "3"}},
         "H"},
        {"unnamed host bus adapter", ATTR_VALUE_TYPE_HBA, {}, "Host Bus Adapter"},
        {"NVMe adapter",
         ATTR_VALUE_TYPE_HBA,
         {{ATTR_NAME_MARKETING_NAME, "H"}, {ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME}},
         "Standard NVM Express Controller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.name, KVTCOMMON::GetControllerDisplayName(Node(c.type, "c", c.attributes)));
    }
    EXPECT_EQ("", KVTCOMMON::GetControllerDisplayName(Core::DevicePtr()));
}

TEST(DisplayNames, HBAModeNeedsEveryPortInHBAPortMode) {
    const Core::DevicePtr controller =
        Node(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "c",
             {{ATTR_NAME_MARKETING_NAME, "M"},
              {ATTR_NAME_CONTROLLER_NAME, "X"},
              {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA},
              {ATTR_NAME_SLOT, "1"}});
    EXPECT_TRUE(KVTCOMMON::AreAllPortsInHBAMode(controller)) << "no ports";
    EXPECT_EQ("M (HBA Mode) in slot 1", KVTCOMMON::GetControllerDisplayName(controller));
    Below(controller,
          Node(ATTR_VALUE_TYPE_PORT, "p1", {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA}}));
    EXPECT_EQ("HBA Mode", KVTCOMMON::GetControllerModeName(controller));
    const Core::DevicePtr port2 = Below(controller, Node(ATTR_VALUE_TYPE_PORT, "p2"));
    EXPECT_FALSE(KVTCOMMON::AreAllPortsInHBAMode(controller)) << "a port without a mode";
    EXPECT_EQ("M in slot 1", KVTCOMMON::GetControllerDisplayName(controller));
    port2->SetAttribute(ATTR_NAME_PORT_MODE, Core::AttributeValue("ATTR_VALUE_PORT_MODE_RAID"));
    EXPECT_EQ("", KVTCOMMON::GetControllerModeName(controller));
}

TEST(DisplayNames, Arrays) {
    struct Case {
        const char* vendor;
        Attributes attributes;
        const char* name;
    };
    const Case cases[] = {
        {"ZL",
         {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SATA_SSD}, {ATTR_NAME_ARRAY_LABEL, "B"}},
         "SATA SSD Array B"},
        {"ZL",
         {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS},
          {ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE},
          {ATTR_NAME_ARRAY_LABEL, "C"}},
         "SAS Lumbrel Array C"},
        {"OEM",
         {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS},
          {ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE},
          {ATTR_NAME_ARRAY_LABEL, "C"}},
         "SAS Tessivo 4.0 Array C"},
        {"ZL",
         {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_NVME_SSD_4K}, {ATTR_NAME_ARRAY_LABEL, "D"}},
         "NVMe 4Kn SSD Array D"},
        {"ZL",
         {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_UNKNOWN}, {ATTR_NAME_ARRAY_LABEL, "E"}},
         "Unknown Array E"},
        {"ZL", {}, "Unknown Array "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held here: a child does not keep its parent alive.
        const Core::DevicePtr controller = MakerController(c.vendor);
        const Core::DevicePtr array =
            Below(controller, Node(ATTR_VALUE_TYPE_ARRAY, "a", c.attributes));
        EXPECT_EQ(c.name, KVTCOMMON::GetArrayDisplayName(array));
    }
}

TEST(DisplayNames, Enclosures) {
    struct Case {
        Attributes attributes;
        const char* name;
    };
    const Case cases[] = {
        {{{ATTR_NAME_MARKETING_NAME, "Storage Enclosure"},
          {ATTR_NAME_PRODUCT_ID, "P"},
          {ATTR_NAME_PORT, "1E"},
          {ATTR_NAME_BOX, "2"}},
         "P at Port 1E : Box 2"},
        {{{ATTR_NAME_MARKETING_NAME, "Shelf"}, {ATTR_NAME_PRODUCT_ID, "P"}, {ATTR_NAME_PORT, "1E"}},
         "Shelf at Port 1E"},
        {{{ATTR_NAME_BOX, "3"}}, "Storage Enclosure at Box 3"},
        {{{ATTR_NAME_PRODUCT_ID, "P"}, {ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL}},
         "Internal Drive Cage"},
        {{{ATTR_NAME_MARKETING_NAME, "Shelf"},
          {ATTR_NAME_SERIAL_NUMBER, "S1"},
          {ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL}},
         "Shelf"},
        {{{ATTR_NAME_MARKETING_NAME, "Shelf"}, {ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL}},
         "Internal Drive Cage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.name, KVTCOMMON::GetEnclosureDisplayName(
                              Node(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "e", c.attributes)));
    }
}

TEST(DisplayNames, Drives) {
    // 600 GB: 585,937,500 KiB is 600,000,000,000 bytes.
    struct Case {
        const char* type;
        Attributes attributes;
        const char* name;
    };
    const Case cases[] = {
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
         {{ATTR_NAME_TOTAL_KB, "585937500"},
          {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS},
          {ATTR_NAME_BLOCK_SIZE, "512"},
          {ATTR_NAME_NATIVE_BLOCK_SIZE, "512"},
          {ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
           ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE},
          {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_HDD},
          {ATTR_NAME_PORT, "1I"},
          {ATTR_NAME_BOX, "1"},
          {ATTR_NAME_BAY, "3"}},
         "Physical Drive (600 GB SAS HDD) 1I:1:3"},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
         {{ATTR_NAME_TOTAL_KB, "585937500"},
          {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS},
          {ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
           ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE},
          {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_HDD},
          {ATTR_NAME_PORT, "1I"},
          {ATTR_NAME_BOX, "0"},
          {ATTR_NAME_BAY, "3"}},
         "Physical Drive (600 GB SAS HDD) 1I:3"},
        // Without the recording attribute a blank stands before the media word.
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
         {{ATTR_NAME_TOTAL_KB, "1171875000"},
          {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA},
          {ATTR_NAME_BLOCK_SIZE, "512"},
          {ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"},
          {ATTR_NAME_DRIVE_FEATURE_SED, ATTR_VALUE_DRIVE_FEATURE_SED_TRUE},
          {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD},
          {ATTR_NAME_BOX, "ATTR_VALUE_BOX_UNKNOWN"},
          {ATTR_NAME_BAY, "ATTR_VALUE_BAY_UNKNOWN"}},
         "Physical Drive (1.2 TB SATA 512e  SED SSD) Unknown:Unknown"},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
         {{ATTR_NAME_TOTAL_KB, "1953125000"},
          {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME},
          {ATTR_NAME_BLOCK_SIZE, "4096"},
          {ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
           ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM},
          {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_OTHER},
          {ATTR_NAME_PORT, "ATTR_VALUE_PORT_UNKNOWN"},
          {ATTR_NAME_BOX, "0"}},
         "Physical Drive (2 TB NVMe 4Kn SMR-HM Drive) Unknown"},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, {}, "Physical Drive (0 GB ) "},
        // A count no drive has: shown as the largest capacity, not wrapped around.
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
         {{ATTR_NAME_TOTAL_KB, "18446744073709551615"},
          {ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
           ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE}},
         "Physical Drive (18446744 TB) "},
        {ATTR_VALUE_TYPE_TAPE_DRIVE,
         {{ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "2"}},
         "Tape Drive 1:2"},
        {ATTR_VALUE_TYPE_SEP, {{ATTR_NAME_BOX, "1"}}, "Unknown drive name1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.name, KVTCOMMON::GetDriveDisplayName(Node(c.type, "d", c.attributes)));
    }
}

TEST(DisplayNames, LogicalDrives) {
    const Core::DevicePtr controller = MakerController("ZL");
    const Core::DevicePtr plain = Below(controller, Node(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "ld0"));
    EXPECT_EQ("Logical Drive 1", KVTCOMMON::GetLogicalDriveDisplayName(plain));
    plain->SetAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue("65535"));
    EXPECT_EQ("Logical Drive 0", KVTCOMMON::GetLogicalDriveDisplayName(plain)) << "16 bits";

    const Attributes cache = {{ATTR_NAME_DRIVE_NUMBER, "3"},
                              {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE},
                              {ATTR_NAME_PRIMARY_LUN, "1"}};
    EXPECT_EQ("Logical Drive 4 (Lumbrel for Logical Drive 2)",
              KVTCOMMON::GetLogicalDriveDisplayName(
                  Below(controller, Node(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "ld3", cache))));
    const Core::DevicePtr oem = MakerController("OEM");
    EXPECT_EQ("Logical Drive 4 (Tessivo 4.0 for Logical Drive 2)",
              KVTCOMMON::GetLogicalDriveDisplayName(
                  Below(oem, Node(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "ld3", cache))));
    EXPECT_EQ("Logical Drive 4",
              KVTCOMMON::GetLogicalDriveDisplayName(
                  Node(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "ld3",
                       {{ATTR_NAME_DRIVE_NUMBER, "3"},
                        {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE}})))
        << "no primary";
}

TEST(DisplayNames, SEPs) {
    const Core::DevicePtr enclosure = Node(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "e");
    EXPECT_EQ("Enclosure SEP (V P)",
              KVTCOMMON::GetSEPDisplayName(Below(enclosure, Node(ATTR_VALUE_TYPE_SEP, "s1",
                                                                 {{ATTR_NAME_VENDOR_ID, "  V  "},
                                                                  {ATTR_NAME_PRODUCT_ID, "P "}}))));
    EXPECT_EQ("Enclosure SEP (P)",
              KVTCOMMON::GetSEPDisplayName(Below(
                  enclosure, Node(ATTR_VALUE_TYPE_SEP, "s2", {{ATTR_NAME_PRODUCT_ID, "P"}}))));
    EXPECT_EQ("SEP (V )", KVTCOMMON::GetSEPDisplayName(
                              Node(ATTR_VALUE_TYPE_SEP, "s3", {{ATTR_NAME_VENDOR_ID, "V"}})))
        << "without a parent";
    EXPECT_EQ("Backplane", KVTCOMMON::GetSEPDisplayName(
                               Below(enclosure, Node(ATTR_VALUE_TYPE_SEP, "s4",
                                                     {{ATTR_NAME_MARKETING_NAME, "Backplane"}}))));
    EXPECT_EQ(
        "Enclosure SEP ()",
        KVTCOMMON::GetSEPDisplayName(Below(
            enclosure, Node(ATTR_VALUE_TYPE_SEP, "s5", {{ATTR_NAME_MARKETING_NAME, "SEP"}}))));
}

}  // namespace
