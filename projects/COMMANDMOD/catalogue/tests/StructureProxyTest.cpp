#include "COMMANDMOD/catalogue/src/StructureProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/TypeProxy.h"

namespace {

using Bytes = std::vector<unsigned char>;

class StructureProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        StructureCatalogue::RegisterAll();
        RegisterStandardTypeProxies();
    }

    // Writes `bytes` at the named field's offset of `buffer`.
    static void Put(Bytes& buffer, const char* structure, const char* field, const Bytes& bytes) {
        const auto offset = StructureCatalogue::FieldOffset(structure, field);
        ASSERT_TRUE(offset.has_value()) << structure << "." << field;
        std::copy(bytes.begin(), bytes.end(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(*offset));
    }
};

TEST_F(StructureProxyTest, FieldTextsOfEachKind) {
    Bytes identify(1024, 0);
    Put(identify, "IDENTIFY_CONTROLLER", "wPCIVendorID", {0x34, 0x12});
    Put(identify, "IDENTIFY_CONTROLLER", "dwBoardID", {0x44, 0x33, 0x22, 0x11});
    Put(identify, "IDENTIFY_CONTROLLER", "sVendorID", {'A', 'B', 0, 0, ' ', 0, 0, 0});
    Put(identify, "IDENTIFY_CONTROLLER", "bReserved115", {0x77});
    Put(identify, "IDENTIFY_CONTROLLER", "cMarketingRevision", {'C'});
    Put(identify, "IDENTIFY_CONTROLLER", "bInternalPortStatus", {1, 0xAB, 0, 0, 0, 0, 0, 2});
    StructureProxy proxy("IDENTIFY_CONTROLLER", identify.data(), identify.size());

    Bytes drive(3072, 0);
    Put(drive, "PHYSICAL_DRIVE_STATUS", "qwBIGTotalBlockCount", {8, 7, 6, 5, 4, 3, 2, 1});
    Put(drive, "PHYSICAL_DRIVE_STATUS", "wPHYToAttachedDeviceIndex", {0x01, 0x00, 0xFF, 0xEE});
    StructureProxy driveProxy("PHYSICAL_DRIVE_STATUS", drive.data(), drive.size());

    struct Case {
        const StructureProxy* view;
        const char* field;
        std::string expected;
    };
    const Case cases[] = {
        {&proxy, "wPCIVendorID", "0x1234"},
        {&proxy, "dwBoardID", "0x11223344"},
        {&proxy, "sVendorID", std::string("AB\0\0 \0\0\0", 8)},
        {&proxy, "cMarketingRevision", "C"},
        {&proxy, "bReserved115", ""},
        {&proxy, "bInternalPortStatus", "0x01 0xAB 0x00 0x00 0x00 0x00 0x00 0x02"},
        {&proxy, "bConfiguredLogicalDrives", "0x00"},
        {&proxy, "noSuchField", ""},
        {&driveProxy, "qwBIGTotalBlockCount", "0x0102030405060708"},
        {&driveProxy, "wPHYToAttachedDeviceIndex",
         "0x0001 0xEEFF" +
             [] {
                 std::string rest;
                 for (int i = 0; i < 254; ++i) rest += " 0x0000";
                 return rest;
             }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.expected, c.view->GetFieldText(c.field));
    }
    EXPECT_EQ(0x1234u, proxy.GetFieldNumber("wPCIVendorID").value_or(0));
    EXPECT_EQ(0x0102030405060708u, driveProxy.GetFieldNumber("qwBIGTotalBlockCount").value_or(0));
    EXPECT_FALSE(proxy.GetFieldNumber("sVendorID"));            // not a number
    EXPECT_FALSE(proxy.GetFieldNumber("bInternalPortStatus"));  // an array
}

TEST_F(StructureProxyTest, FieldInfoReportsTypesAndNesting) {
    StructureProxy proxy("SUBSYSTEM_PARAMETERS");
    EXPECT_TRUE(proxy.IsValid());
    EXPECT_EQ(2048u, proxy.GetSize());
    struct Case {
        const char* structure;
        const char* field;
        std::string type;
        std::uint64_t size;
        std::uint64_t offset;
        bool isStructure;
    };
    const Case cases[] = {
        {"SUBSYSTEM_PARAMETERS", "internalPortInfo", "PHYSICAL_PORT_INFO []", 96, 496, true},
        {"SUBSYSTEM_PARAMETERS", "bControllerSlotNumber", "BYTE", 1, 0, false},
        {"SUBSYSTEM_PARAMETERS", "reserved4", "RESERVED []", 3, 1, false},
        {"SCSI_STANDARD_INQUIRY_DATA", "deviceInfo", "[unknown]", 8, 0, false},
        {"PHYSICAL_DRIVE_STATUS", "bMultiPathPort", "[unknown]", 16, 1739, false},
        {"PHYSICAL_DRIVE_STATUS", "bLongConnectorName", "[unknown]", 64, 1951, false},
        {"PASS_THROUGH_SPECIAL_INQUIRY", "standardInquiryResponse", "SCSI_STANDARD_INQUIRY_DATA",
         256, 14, true},
        {"SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1", "PageHeader", "SENSE_FEATURE_PAGE_HEADER", 4, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.structure) + "." + c.field);
        StructureProxy view(c.structure);
        std::string type;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        bool isStructure = !c.isStructure;
        ASSERT_TRUE(view.GetFieldInfo(c.field, type, size, offset, isStructure));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(c.offset, offset);
        EXPECT_EQ(c.isStructure, isStructure);
    }
    // An unknown field leaves the outputs alone.
    std::string type = "keep";
    std::uint64_t size = 7;
    std::uint64_t offset = 9;
    bool isStructure = true;
    EXPECT_FALSE(proxy.GetFieldInfo("nope", type, size, offset, isStructure));
    EXPECT_EQ("keep", type);
    EXPECT_EQ(7u, size);
    EXPECT_EQ(9u, offset);
    EXPECT_TRUE(isStructure);
}

TEST_F(StructureProxyTest, UncataloguedTypesReadAsHexBytes) {
    Bytes inquiry(256, 0);
    Put(inquiry, "SCSI_STANDARD_INQUIRY_DATA", "deviceInfo",
        {0x00, 0x80, 0x05, 0x02, 0x1F, 0, 0, 0xFF});
    StructureProxy proxy("SCSI_STANDARD_INQUIRY_DATA", inquiry.data(), inquiry.size());
    EXPECT_EQ("0x00 0x80 0x05 0x02 0x1F 0x00 0x00 0xFF", proxy.GetFieldText("deviceInfo"));

    Bytes drive(3072, 0x5A);
    StructureProxy driveProxy("PHYSICAL_DRIVE_STATUS", drive.data(), drive.size());
    std::string sixteen = "0x5A";
    for (int i = 1; i < 16; ++i) sixteen += " 0x5A";
    EXPECT_EQ(sixteen, driveProxy.GetFieldText("bMultiPathPort"));
    EXPECT_EQ(64u * 5 - 1, driveProxy.GetFieldText("bLongConnectorName").size());
}

TEST_F(StructureProxyTest, NestedStructureElements) {
    Bytes subsystem(2048, 0);
    // Third internal port: controller PHY map, then its two-character name.
    const std::size_t third = 496 + 2 * 12;
    const Bytes port = {1, 2, 3, 4, 5, 6, 7, 8, '2', 'I'};
    std::copy(port.begin(), port.end(), subsystem.begin() + third);
    StructureProxy proxy("SUBSYSTEM_PARAMETERS", subsystem.data(), subsystem.size());

    EXPECT_EQ(8u, proxy.GetElementCount("internalPortInfo"));
    EXPECT_EQ(8u, proxy.GetElementCount("managedCableInfo"));
    EXPECT_EQ(0u, proxy.GetElementCount("sChassisSerialNumber"));
    const StructureProxy element = proxy.GetElement("internalPortInfo", 2);
    ASSERT_TRUE(element.IsValid());
    EXPECT_EQ("PHYSICAL_PORT_INFO", element.GetName());
    EXPECT_EQ(12u, element.GetLength());
    EXPECT_EQ("0x0807060504030201", element.GetFieldText("qwControllerPhyMap"));
    EXPECT_EQ("2I", element.GetFieldText("sPhysicalPort"));
    EXPECT_FALSE(proxy.GetElement("internalPortInfo", 8).IsValid());
    EXPECT_FALSE(proxy.GetElement("sChassisSerialNumber", 0).IsValid());

    // One-element structure fields nest the same way; the whole field reads as hex bytes.
    Bytes page(13, 0);
    page[0] = 0x02;
    page[1] = 0x01;
    page[2] = 0x09;
    StructureProxy raid("SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1", page.data(), page.size());
    EXPECT_EQ(1u, raid.GetElementCount("PageHeader"));
    EXPECT_EQ("0x02 0x01 0x09 0x00", raid.GetFieldText("PageHeader"));
    EXPECT_EQ("0x0009", raid.GetElement("PageHeader", 0).GetFieldText("wPageLength"));
}

TEST_F(StructureProxyTest, UncataloguedNameHasNotFoundState) {
    Bytes buffer(64, 0xAA);
    StructureProxy proxy("NOT_A_STRUCTURE", buffer.data(), buffer.size());
    EXPECT_FALSE(proxy.IsValid());
    EXPECT_EQ(0u, proxy.GetSize());
    EXPECT_TRUE(proxy.GetFieldNames().Empty());
    EXPECT_EQ("", proxy.GetFieldText("bConfiguredLogicalDrives"));
    EXPECT_FALSE(proxy.IsFieldPresent("bConfiguredLogicalDrives"));
    EXPECT_FALSE(proxy.IsSecretField("sAccessID"));
    EXPECT_EQ(0u, proxy.GetElementCount("internalPortInfo"));
    EXPECT_FALSE(proxy.GetElement("internalPortInfo", 0).IsValid());
    std::string type;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    bool isStructure = false;
    EXPECT_FALSE(proxy.GetFieldInfo("bConfiguredLogicalDrives", type, size, offset, isStructure));
    // A prefix or a differently cased name is not the structure either.
    EXPECT_FALSE(StructureProxy("IDENTIFY_CONTROLLE").IsValid());
    EXPECT_FALSE(StructureProxy("identify_controller").IsValid());
}

// A view's name outlives the text it was opened with, its copies and later registrations in
// its catalogue (a catalogued name is the catalogue's own; ASan checks the reads).
TEST_F(StructureProxyTest, NameOutlivesTheOpeningTextAndLaterRegistrations) {
    StructureCatalogue::Catalogue catalogue;
    ASSERT_TRUE(catalogue.BeginStructure("A_STRUCTURE_NAMED_BEYOND_SHORT_TEXT"));
    ASSERT_TRUE(catalogue.EndStructure("A_STRUCTURE_NAMED_BEYOND_SHORT_TEXT", 4));
    auto opened = [&catalogue](const char* name) {
        std::string text(name);
        StructureProxy view(catalogue, GlobalTypeProxyRegistry(), text, nullptr, 0);
        text.assign(text.size(), 'x');
        return view;
    };
    const StructureProxy known = opened("A_STRUCTURE_NAMED_BEYOND_SHORT_TEXT");
    const StructureProxy unknown = opened("NOT_CATALOGUED_AND_LONGER_THAN_SHORT_TEXT");
    // Each of these publishes a new copy of the catalogue, the structure copied as it changes.
    ASSERT_TRUE(
        catalogue.AddField("A_STRUCTURE_NAMED_BEYOND_SHORT_TEXT", "dwValue", 0, 4, "QV_DWORD"));
    ASSERT_TRUE(catalogue.BeginStructure("ANOTHER_STRUCTURE"));
    const StructureProxy copies[] = {known, unknown};
    EXPECT_TRUE(known.IsValid());
    EXPECT_EQ("A_STRUCTURE_NAMED_BEYOND_SHORT_TEXT", known.GetName());
    EXPECT_EQ("A_STRUCTURE_NAMED_BEYOND_SHORT_TEXT", copies[0].GetName());
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_EQ("NOT_CATALOGUED_AND_LONGER_THAN_SHORT_TEXT", unknown.GetName());
    EXPECT_EQ("NOT_CATALOGUED_AND_LONGER_THAN_SHORT_TEXT", copies[1].GetName());
    EXPECT_EQ("", StructureProxy(catalogue, GlobalTypeProxyRegistry(), "", nullptr, 0).GetName());
}

// A 1024-byte structure over a 512-byte heap block: reads stay inside the block (ASan checks).
TEST_F(StructureProxyTest, ReadsStayWithinTheBufferLength) {
    auto holder = std::make_unique<unsigned char[]>(512);
    std::fill(holder.get(), holder.get() + 512, 0x11);
    StructureProxy proxy("IDENTIFY_CONTROLLER", holder.get(), 512);
    EXPECT_EQ(1024u, proxy.GetSize());
    EXPECT_EQ(512u, proxy.GetLength());
    for (const std::string& field : proxy.GetFieldNames()) {
        std::string type;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        bool isStructure = false;
        ASSERT_TRUE(proxy.GetFieldInfo(field, type, size, offset, isStructure));
        SCOPED_TRACE(field);
        const std::string text = proxy.GetFieldText(field);
        EXPECT_EQ(offset + size <= 512, proxy.IsFieldPresent(field));
        if (offset + size > 512) {
            EXPECT_EQ("", text);
        }
    }
    // Inside, at the edge, straddling and beyond.
    EXPECT_EQ("0x11111111", proxy.GetFieldText("dwCurrentFirmwareRevisionAsNumber"));  // 491..494
    EXPECT_EQ("", proxy.GetFieldText("sOptionROMFirmwareRevision"));                   // 495..526
    EXPECT_EQ("", proxy.GetFieldText("dwRebootReasons"));                              // 527..530
    EXPECT_FALSE(proxy.GetFieldNumber("dwRebootReasons"));

    // Nested elements are cut to what is left of the buffer.
    auto small = std::make_unique<unsigned char[]>(500);
    std::fill(small.get(), small.get() + 500, 0);
    StructureProxy subsystem("SUBSYSTEM_PARAMETERS", small.get(), 500);
    const StructureProxy first = subsystem.GetElement("internalPortInfo", 0);  // 496..507
    EXPECT_EQ(4u, first.GetLength());
    EXPECT_EQ("", first.GetFieldText("qwControllerPhyMap"));
    const StructureProxy far = subsystem.GetElement("managedCableInfo", 3);
    EXPECT_TRUE(far.IsValid());
    EXPECT_EQ(0u, far.GetLength());
    EXPECT_FALSE(far.IsFieldPresent("dwCableState"));
    EXPECT_EQ("", far.GetFieldText("dwCableState"));

    // No data at all: layout only.
    StructureProxy layout("IDENTIFY_CONTROLLER", nullptr, 1024);
    EXPECT_EQ(0u, layout.GetLength());
    EXPECT_EQ("", layout.GetFieldText("bConfiguredLogicalDrives"));
}

TEST_F(StructureProxyTest, SecretFieldsNeverPrintInClear) {
    Bytes parameters(512, 0);
    Put(parameters, "CONTROLLER_PARAMETERS", "sVESKPassword", {'p', 'w', '1', '2'});
    Put(parameters, "CONTROLLER_PARAMETERS", "sAccessID",
        {'A', 'C', 'C', 'E', 'S', 'S', '-', '4', '2'});
    Put(parameters, "CONTROLLER_PARAMETERS", "sSoftwareName", {'O', 'S'});
    StructureProxy proxy("CONTROLLER_PARAMETERS", parameters.data(), parameters.size());
    EXPECT_EQ(StructureProxy::kSecretMask, proxy.GetFieldText("sVESKPassword"));
    EXPECT_EQ(StructureProxy::kSecretMask, proxy.GetFieldText("sAccessID"));
    EXPECT_TRUE(proxy.IsSecretField("sVESKPassword"));
    EXPECT_TRUE(proxy.IsSecretField("sAccessID"));
    EXPECT_FALSE(proxy.IsSecretField("sSoftwareName"));
    EXPECT_EQ("OS", proxy.GetFieldText("sSoftwareName").substr(0, 2));

    Bytes zeroes(512, 0);
    StructureProxy empty("CONTROLLER_PARAMETERS", zeroes.data(), zeroes.size());
    EXPECT_EQ(StructureProxy::kSecretMask,
              empty.GetFieldText("sAccessID"));  // same for any content

    // A structure nesting a secret masks the nesting field too.
    StructureCatalogue::Catalogue catalogue;
    TypeProxyRegistry formatters;
    RegisterStandardTypeProxies(formatters);
    catalogue.BeginStructure("KEY_HOLDER");
    catalogue.AddField("KEY_HOLDER", "sKey", 0, 4, "char []", StructureCatalogue::kFieldSecret);
    catalogue.EndStructure("KEY_HOLDER", 4);
    catalogue.BeginStructure("OUTER");
    catalogue.AddField("OUTER", "holders", 0, 8, "KEY_HOLDER []");
    catalogue.AddField("OUTER", "bPlain", 8, 1, "QV_BYTE");
    catalogue.EndStructure("OUTER", 9);
    Bytes outer = {'k', 'e', 'y', '1', 'k', 'e', 'y', '2', 0x05};
    StructureProxy nested(catalogue, formatters, "OUTER", outer.data(), outer.size());
    EXPECT_TRUE(nested.IsSecretField("holders"));
    EXPECT_EQ(StructureProxy::kSecretMask, nested.GetFieldText("holders"));
    EXPECT_EQ(StructureProxy::kSecretMask, nested.GetElement("holders", 1).GetFieldText("sKey"));
    EXPECT_EQ("0x05", nested.GetFieldText("bPlain"));
}

TEST_F(StructureProxyTest, WithoutFormattersEverythingIsHex) {
    TypeProxyRegistry none;
    Bytes identify(1024, 0);
    identify[115] = 0x77;
    StructureProxy proxy(StructureCatalogue::Global(), none, "IDENTIFY_CONTROLLER", identify.data(),
                         identify.size());
    std::string type;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    bool isStructure = true;
    ASSERT_TRUE(proxy.GetFieldInfo("wPCIVendorID", type, size, offset, isStructure));
    EXPECT_EQ("[unknown]", type);
    EXPECT_FALSE(isStructure);
    EXPECT_EQ("0x00 0x00", proxy.GetFieldText("wPCIVendorID"));
    EXPECT_EQ("0x77", proxy.GetFieldText("bReserved115"));

    // Nested structure fields still report their structure type.
    StructureProxy subsystem(StructureCatalogue::Global(), none, "SUBSYSTEM_PARAMETERS", nullptr,
                             0);
    ASSERT_TRUE(subsystem.GetFieldInfo("internalPortInfo", type, size, offset, isStructure));
    EXPECT_EQ("PHYSICAL_PORT_INFO []", type);
    EXPECT_TRUE(isStructure);
}

TEST_F(StructureProxyTest, WriterBuildsFieldsThatReadBack) {
    Bytes identify(1024, 0);
    StructureWriter writer("IDENTIFY_CONTROLLER", identify.data(), identify.size());
    ASSERT_TRUE(writer.IsValid());
    EXPECT_TRUE(writer.SetFieldNumber("wPCIVendorID", 0xABCD));
    EXPECT_EQ(0xCD, identify[367]);
    EXPECT_EQ(0xAB, identify[368]);
    EXPECT_TRUE(writer.SetFieldNumber("pbFeaturesSupported", 0x80, 10));
    EXPECT_EQ(0x80, identify[118 + 10]);
    EXPECT_FALSE(writer.SetFieldNumber("pbFeaturesSupported", 1, 11));  // past the array
    EXPECT_FALSE(writer.SetFieldNumber("bPCISlot", 0x100));             // does not fit a byte
    EXPECT_FALSE(writer.SetFieldNumber("sPartNumber", 1));              // not numeric
    EXPECT_FALSE(writer.SetFieldNumber("noSuchField", 1));

    EXPECT_TRUE(writer.SetFieldChars("sVendorID", "ACME", ' '));
    EXPECT_EQ("ACME    ", writer.GetFieldText("sVendorID"));
    EXPECT_TRUE(writer.SetFieldChars("sRAMFirmwareRev", "1.234567"));
    EXPECT_EQ("1.23", writer.GetFieldText("sRAMFirmwareRev"));
    EXPECT_FALSE(writer.SetFieldChars("wPCIVendorID", "x"));

    EXPECT_TRUE(writer.SetFieldText("dwBoardID", "0x40800E11"));
    EXPECT_EQ("0x40800E11", writer.GetFieldText("dwBoardID"));
    EXPECT_EQ(0x40800E11u, writer.GetFieldNumber("dwBoardID").value_or(0));
    EXPECT_FALSE(writer.SetFieldText("dwBoardID", "0xZZ"));
    EXPECT_EQ("0x40800E11", writer.GetFieldText("dwBoardID"));
    EXPECT_FALSE(writer.SetFieldText("bMultiPathPort", "0x01"));  // no such field here

    // Nested elements are written in place.
    Bytes subsystem(2048, 0);
    StructureWriter parameters("SUBSYSTEM_PARAMETERS", subsystem.data(), subsystem.size());
    StructureWriter port = parameters.GetElementWriter("externalPortInfo", 1);
    ASSERT_TRUE(port.IsValid());
    EXPECT_TRUE(port.SetFieldChars("sPhysicalPort", "2E"));
    EXPECT_EQ('2', subsystem[592 + 12 + 8]);
    EXPECT_EQ("2E", parameters.GetElement("externalPortInfo", 1).GetFieldText("sPhysicalPort"));
    EXPECT_FALSE(parameters.GetElementWriter("externalPortInfo", 8).IsValid());

    // A short holder refuses writes past its end.
    Bytes half(512, 0);
    StructureWriter shortWriter("IDENTIFY_CONTROLLER", half.data(), half.size());
    EXPECT_FALSE(shortWriter.SetFieldNumber("dwRebootReasons", 1));
    EXPECT_FALSE(shortWriter.SetFieldChars("sOptionROMFirmwareRevision", "x"));
    EXPECT_TRUE(shortWriter.SetFieldNumber("dwCurrentFirmwareRevisionAsNumber", 1));
}

}  // namespace
