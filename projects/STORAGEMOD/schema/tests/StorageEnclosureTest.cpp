/*
 * Tests the storage enclosure device on its own and inside small trees of fake adapters. An
 * enclosure is recognized by its key, which is stored as given when printable and as a checksum
 * text otherwise. The tests follow that key through comparison, copying, rediscovery and the id
 * text, which puts the id of the owning adapter in front. They also pin what is shared or kept: a
 * copy shares the SEP handle, while a merge takes new cages and SEP but leaves the drive addresses
 * alone.
 */
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "FakeAdapter.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/link/Port.h"

namespace {

using Schema::StorageEnclosure;
using schematest::AddAdapter;

// Computes the expected checksum with zlib, as the decimal text of the unsigned 32-bit value. The
// length is passed explicitly, so a NUL byte inside the key counts like any other.
std::string EnclosureCrc(const std::string& bytes) {
    return Common::UInt32ToString(static_cast<unsigned int>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))));
}

// Answers null for a device of another class. The pointer is borrowed and lasts only as long as
// some handle keeps the device.
StorageEnclosure* AsEnclosure(const Core::DevicePtr& device) {
    return dynamic_cast<StorageEnclosure*>(device.Get());
}

TEST(StorageEnclosure, PrintableKeysStayAndOthersBecomeAStableChecksum) {
    struct Case {
        const char* name;
        std::string key;
        std::string stored;
    };
    // Blank (0x20) and "~" (0x7E) are the ends of the printable range, and 0x1F and 0x7F lie just
    // outside it. One byte beyond the range replaces the whole key. The explicit length 3 is
    // needed for the NUL case, where the literal would otherwise end after "A".
    const Case cases[] = {
        {"printable, blanks included", " ABC 123 ~", " ABC 123 ~"},
        {"empty", "", ""},
        {"0x1F", std::string("AB\x1F", 3), "CHK_" + EnclosureCrc(std::string("AB\x1F", 3))},
        {"0x7F", std::string("AB\x7F", 3), "CHK_" + EnclosureCrc(std::string("AB\x7F", 3))},
        {"0x80", std::string("AB\x80", 3), "CHK_" + EnclosureCrc(std::string("AB\x80", 3))},
        {"embedded NUL", std::string("A\0B", 3), "CHK_" + EnclosureCrc(std::string("A\0B", 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageEnclosure enclosure(1, "SN", c.key);
        EXPECT_EQ(c.stored, enclosure.GetEnclosureKey());
        // The same enclosure found again keeps its identity.
        StorageEnclosure again(1, "SN", c.key);
        EXPECT_TRUE(enclosure.IsSameDevice(again));
    }
    // Two unprintable keys that differ in one byte must stay two devices, so the checksum has to
    // cover the byte it hides.
    EXPECT_FALSE(
        StorageEnclosure(1, "", std::string("AB\x80", 3))
            .IsSameDevice(*Core::DevicePtr(new StorageEnclosure(1, "", std::string("AB\x81", 3)))));
}

TEST(StorageEnclosure, PublishesTypeBoxAndSerialAndComparesOnlyWithEnclosures) {
    // Box 200 is above 127, so a box number treated as a signed byte would publish a negative
    // text.
    StorageEnclosure enclosure(200, "", "KEY");
    EXPECT_EQ(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, enclosure.GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_EQ("200", enclosure.GetAttributeString(ATTR_NAME_BOX));
    // An empty serial number is still published. The text alone could not show this, so the
    // attribute's presence is checked first.
    EXPECT_TRUE(enclosure.HasAttribute(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ("", enclosure.GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ("  SN 1 ",
              StorageEnclosure(0, "  SN 1 ", "K").GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_TRUE(enclosure.GetCageList().Empty());
    EXPECT_FALSE(enclosure.GetSEP());
    EXPECT_TRUE(enclosure.GetDriveAddressList().Empty());
    // Other classes never match, whatever their texts.
    Schema::Port port("path", 0);
    // The cage carries the same key text as the enclosure, so only the difference in class can
    // tell them apart.
    schematest::FakeAdapter cage(ATTR_VALUE_TYPE_DRIVE_CAGE, "DC", "KEY");
    EXPECT_FALSE(enclosure.IsSameDevice(port));
    EXPECT_FALSE(enclosure.IsSameDevice(cage));
    EXPECT_FALSE(enclosure.IsSameDevice(*Core::DevicePtr(new StorageEnclosure(200, "", "KEY2"))));
}

TEST(StorageEnclosure, CopiesShareTheSepAndKeepCagesAndDrives) {
    Core::DevicePtr sep(new schematest::FakeAdapter(ATTR_VALUE_TYPE_SEP, "SEP", "1"));
    // An unprintable key makes the copy prove that it carries the stored checksum form along.
    StorageEnclosure enclosure(1, "SN", std::string("\x01", 1));
    enclosure.AddCageRecord(2, 0);
    enclosure.AddCageRecord(StorageEnclosure::CageRecord(3, 16));
    enclosure.SetSEP(sep);
    enclosure.SetDriveAddressList({"drive a", "drive b"});
    // Taken after SetSEP, so the baseline already includes the enclosure's own handle and the
    // changes below come from the copy alone.
    const long uses = sep.UseCount();
    Core::DevicePtr copy = enclosure.Clone();
    StorageEnclosure* copied = AsEnclosure(copy);
    ASSERT_NE(nullptr, copied);
    EXPECT_TRUE(copied->IsSameDevice(enclosure));
    EXPECT_EQ(enclosure.GetEnclosureKey(), copied->GetEnclosureKey());
    EXPECT_EQ(sep.Get(), copied->GetSEP().Get());
    EXPECT_EQ(uses + 1, sep.UseCount());
    ASSERT_EQ(2u, copied->GetCageList().Size());
    EXPECT_EQ(3, copied->GetCageList().Back().first);
    EXPECT_EQ(16, copied->GetCageList().Back().second);
    EXPECT_EQ(2u, copied->GetDriveAddressList().Size());
    // Destroys the copy, which must give back its one use of the SEP. The pointer copied is
    // dangling from here on.
    copy.Reset();
    EXPECT_EQ(uses, sep.UseCount());
    enclosure.SetSEP(Core::DevicePtr());
    EXPECT_EQ(uses - 1, sep.UseCount());
}

TEST(StorageEnclosure, RediscoveryTakesKeyCagesAndSepButKeepsTheDriveAddresses) {
    auto root = Schema::ModRoot::Create();
    auto controller = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1");
    Core::DevicePtr older(new StorageEnclosure(1, "SN", "ABC12300"));
    AsEnclosure(older)->AddCageRecord(0, 0);
    AsEnclosure(older)->SetDriveAddressList({"kept"});
    // True means the enclosure was added as a new child, so older is the node in the tree that the
    // later report merges into.
    ASSERT_TRUE(controller->ReceiveDevice(older));

    Core::DevicePtr sep(new schematest::FakeAdapter(ATTR_VALUE_TYPE_SEP, "SEP", "1"));
    Core::DevicePtr newer(new StorageEnclosure(1, "SN", "ABC12300"));
    for (unsigned char box = 0; box < 3; ++box) AsEnclosure(newer)->AddCageRecord(box, 0);
    AsEnclosure(newer)->SetSEP(sep);
    AsEnclosure(newer)->SetDriveAddressList({"new 1", "new 2"});
    newer->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue("ATTR_VALUE_STATUS_OK"));
    // The equal key makes this a rediscovery: false is answered, older stays the child and takes
    // over data from newer.
    EXPECT_FALSE(controller->ReceiveDevice(newer));

    StorageEnclosure* kept = AsEnclosure(older);
    // Three cages, not four: the new list replaces the old one instead of being appended to it.
    EXPECT_EQ(3u, kept->GetCageList().Size());
    EXPECT_EQ(sep.Get(), kept->GetSEP().Get());
    ASSERT_EQ(1u, kept->GetDriveAddressList().Size());
    EXPECT_EQ("kept", kept->GetDriveAddressList().Front());
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", kept->GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ("AC:1,SE:ABC12300", kept->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    // Anything but an enclosure changes nothing.
    kept->UpdateFrom(Core::DevicePtr(new schematest::FakeAdapter(ATTR_VALUE_TYPE_SEP, "SEP", "2")));
    EXPECT_EQ(3u, kept->GetCageList().Size());
}

TEST(StorageEnclosure, IdTextFollowsTheOwningAdapter) {
    auto root = Schema::ModRoot::Create();
    // Puts a fresh enclosure under the parent and reads its id text while it is attached, since
    // the prefix comes from the devices above.
    auto below = [](const Core::DevicePtr& parent) {
        Core::DevicePtr enclosure(new StorageEnclosure(1, "", "K"));
        parent->ReceiveDevice(enclosure);
        return enclosure->GetIdText();
    };
    auto hba = AddAdapter(root, ATTR_VALUE_TYPE_HBA, "HBA", "7");
    EXPECT_EQ("HBA:7,SE:K", below(hba));
    // An array controller anywhere above comes before a nearer host bus adapter.
    auto controller = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1");
    auto inner = AddAdapter(controller, ATTR_VALUE_TYPE_HBA, "HBA", "8");
    EXPECT_EQ("AC:1,SE:K", below(inner));
    // Below a device of the controller (the search starts at the parent and goes up).
    auto cage = AddAdapter(controller, ATTR_VALUE_TYPE_DRIVE_CAGE, "DC", "1");
    EXPECT_EQ("AC:1,SE:K", below(cage));
    auto failed = AddAdapter(root, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", "FAC", "9");
    EXPECT_EQ("FAC:9,SE:K", below(failed));
    // No adapter above, or no parent at all.
    EXPECT_EQ("SE:K", below(root));
    // Without a parent the search has nowhere to start, and the text is the enclosure's own part
    // alone.
    EXPECT_EQ("SE:K", StorageEnclosure(1, "", "K").GetIdText());
}

}  // namespace
