/*
 * Checks that refusal records with equal content become one shared object, and that this sharing
 * never shows through to a device. Some tests call the record table directly and compare
 * addresses, since equal content alone would not prove sharing. The fixture tests take the long
 * way: a scripted machine is enumerated, filters refuse operations on two of its drives, and the
 * records left on those drives are compared. The script lives in a process-wide object, so the
 * fixture clears it before and after each test.
 */
#include "VELDMOD/core/src/RefusalRecords.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/StubTree.h"

namespace {

using Common::shared_ptr;
using Core::AttributeSource;
using Core::AttributeValue;
using Core::Device;
using stubtree::Hardware;
using stubtree::Spec;

// Must equal the name that the drive's association operation builds for itself, because its filter
// searches the refuse text for exactly that name.
constexpr char kRecordsAssociateDrive[] = "OPERATION_STUB_ASSOCIATE_DRIVE";

// The first dereference yields the list's handle and the second the record. The reference has to
// be stripped first, since a reference type never counts as const. A writable record here would
// let one device alter what others list.
static_assert(
    std::is_const_v<
        std::remove_reference_t<decltype(**std::declval<Device&>().UnavailableOperationsBegin())>>,
    "the listed records can only be read");

// Builds a separate source on each call, so equal addresses later can come from the table alone
// and not from the inputs.
AttributeSource RecordOf(std::vector<std::pair<std::string, AttributeValue>> entries) {
    AttributeSource record;
    for (const auto& [name, value] : entries) record.SetAttribute(name, value);
    return record;
}

TEST(RefusalRecordTable, SharesOneRecordPerContentAndTellsValuesApartByType) {
    const AttributeSource base = RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_A")},
                                           {ATTR_NAME_UNAVAILABLE_REASON, AttributeValue("R")}});
    // Held to the end of the test, as is the text record below. While both live, no new record can
    // take their addresses, so unequal pointers really mean distinct records.
    const Core::RefusalRecord shared = Core::ShareRefusalRecord(base);
    ASSERT_TRUE(shared);
    EXPECT_EQ(base.GetAttributes(), shared->GetAttributes());
    EXPECT_EQ(shared.Get(), Core::ShareRefusalRecord(base).Get());

    struct Case {
        const char* what;
        AttributeSource record;
    };
    // The first three differ from the base in one respect each. The last has its counterpart in
    // the text record below: the number 5 against the string "5", under the same names.
    const std::vector<Case> others = {
        {"another value", RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_A")},
                                    {ATTR_NAME_UNAVAILABLE_REASON, AttributeValue("S")}})},
        {"another name", RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_A")},
                                   {ATTR_NAME_UNAVAILABLE_REASON_COMMENT, AttributeValue("R")}})},
        {"one more entry", RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_A")},
                                     {ATTR_NAME_UNAVAILABLE_REASON, AttributeValue("R")},
                                     {ATTR_NAME_FIX_ADVICE, AttributeValue("F")}})},
        {"a number that prints alike",
         RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_5")},
                   {ATTR_NAME_UNAVAILABLE_REASON, AttributeValue(std::uint64_t{5})}})},
    };
    const Core::RefusalRecord text =
        Core::ShareRefusalRecord(RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_5")},
                                           {ATTR_NAME_UNAVAILABLE_REASON, AttributeValue("5")}}));
    for (const Case& other : others) {
        SCOPED_TRACE(other.what);
        const Core::RefusalRecord record = Core::ShareRefusalRecord(other.record);
        EXPECT_NE(shared.Get(), record.Get());
        EXPECT_NE(text.Get(), record.Get());
        EXPECT_EQ(other.record.GetAttributes(), record->GetAttributes());
    }
}

// Records shared one right after the other, as a pass refuses the same operation device after
// device: the second is the first's record only when its content is the same.
TEST(RefusalRecordTable, ARecordSharedRightAfterAnotherIsItOnlyForTheSameContent) {
    const AttributeSource text = RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_N")},
                                           {ATTR_NAME_UNAVAILABLE_REASON, AttributeValue("5")}});
    struct Case {
        const char* what;
        AttributeSource next;
        bool same;
    };
    // The last case is a leading part of the first record, so a comparison that stopped at the
    // shorter list would wrongly call it the same.
    const std::vector<Case> cases = {
        {"the same content", text, true},
        {"a number that prints alike",
         RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_N")},
                   {ATTR_NAME_UNAVAILABLE_REASON, AttributeValue(std::uint64_t{5})}}),
         false},
        {"another value",
         RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_N")},
                   {ATTR_NAME_UNAVAILABLE_REASON, AttributeValue("6")}}),
         false},
        {"another name",
         RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_N")},
                   {ATTR_NAME_UNAVAILABLE_REASON_COMMENT, AttributeValue("5")}}),
         false},
        {"one entry fewer", RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("OP_N")}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shared anew in each round, so that the record shared just before the case's own is this
        // one and not the previous case's.
        const Core::RefusalRecord first = Core::ShareRefusalRecord(text);
        const Core::RefusalRecord next = Core::ShareRefusalRecord(c.next);
        EXPECT_EQ(c.same, first.Get() == next.Get());
        EXPECT_EQ(c.next.GetAttributes(), next->GetAttributes());
        EXPECT_EQ(text.GetAttributes(), first->GetAttributes());
    }
}

// A filter's comment and advice given again from the same place with other text there: each
// answer holds the text given to it, whatever was given from that place before.
TEST(FilterAnswer, TextsGivenFromOnePlaceAreTheTextsThereAtEachAnswer) {
    std::string text = "first text of a refusal, long enough to be held on its own";
    const char* const place = text.data();
    // Captures by reference, so each call reads the text as it stands at that moment.
    const auto answer = [&] {
        Core::FilterReturn refused;
        refused.SetUnavailableReason(text);
        refused.SetUnavailableComment(text);
        refused.SetFixAdvice(text);
        return refused;
    };
    const Core::FilterReturn first = answer();
    const std::string firstText = text;
    // Swaps five characters for five, so the length stays the same and the string has no need to
    // move its buffer.
    text.replace(0, 5, "other");
    // Stops the test if the buffer did move: the checks below would then pass without having tried
    // the same address twice.
    ASSERT_EQ(place, text.data()) << "the test needs the text in the same place";
    const Core::FilterReturn second = answer();
    for (const char* name : {ATTR_NAME_UNAVAILABLE_REASON, ATTR_NAME_UNAVAILABLE_REASON_COMMENT,
                             ATTR_NAME_FIX_ADVICE}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(firstText, first.GetAttributeString(name));
        EXPECT_EQ(text, second.GetAttributeString(name));
    }
    EXPECT_FALSE(second.IsAvailable());
}

TEST(RefusalRecordTable, ForgetsRecordsNoOneHolds) {
    const Core::RefusalRecord kept =
        Core::ShareRefusalRecord(RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("KEPT")}}));
    // The returned handle is dropped at once, so each of these 5000 differently named records
    // loses its holder before the next is made.
    for (int i = 0; i < 5000; ++i)
        Core::ShareRefusalRecord(
            RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("GONE_" + std::to_string(i))}}));
    // A loose bound, leaving room for dead entries not yet swept; a table that kept everything
    // would hold over 5000.
    EXPECT_LT(Core::RefusalRecordTableSize(), 1000u) << "freed records leave the table";
    EXPECT_EQ(kept.Get(), Core::ShareRefusalRecord(
                              RecordOf({{ATTR_NAME_OPERATION_NAME, AttributeValue("KEPT")}}))
                              .Get())
        << "a held record survives the sweeps";
}

// One controller with three drives: c0d0 and c0d1 refuse the same two operations, c0d2 refuses
// none.
class SharedRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        stubtree::RegisterStubOperations();
        Hardware::Get().Clear();
        // One text refuses both operations, since the filter looks for its operation's name
        // anywhere in it.
        const std::string refused =
            std::string(stubtree::kWriteDrive) + " " + kRecordsAssociateDrive;
        std::vector<Spec> drives;
        for (const char* key : {"c0d0", "c0d1"})
            drives.push_back(Spec{"drive",
                                  key,
                                  {{ATTR_NAME_SLOT, AttributeValue(key)},
                                   {stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(refused)}}});
        drives.push_back(stubtree::DriveSpec("c0d2"));
        Hardware::Get().SetChildren("", {Spec{"controller", "c0", {}}});
        Hardware::Get().SetChildren("c0", drives);
        // The script has to be complete by now, because discovery reads the children from it
        // during the pass below.
        root_ = Schema::ModRoot::Create();
        Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
    }
    void TearDown() override { Hardware::Get().Clear(); }

    shared_ptr<Device> Key(const std::string& key) { return stubtree::FindKey(root_, key); }
    // Returns addresses so that comparing two lists tests identity, not content. They own nothing
    // and stay valid only while the records are held elsewhere, here by the devices in the tree.
    static std::vector<const AttributeSource*> Records(Device& device) {
        std::vector<const AttributeSource*> records;
        for (auto it = device.UnavailableOperationsBegin(); it != device.UnavailableOperationsEnd();
             ++it)
            records.push_back(it->Get());
        return records;
    }

    shared_ptr<Device> root_;
};

TEST_F(SharedRefusals, EqualRefusalsShareOneRecordWithTheFilterAnswerAndTheName) {
    const std::vector<const AttributeSource*> first = Records(*Key("c0d0"));
    ASSERT_EQ(2u, first.size());
    // Compares pointers position by position, so the two drives must list the same objects in the
    // same order.
    EXPECT_EQ(first, Records(*Key("c0d1")));
    EXPECT_TRUE(Records(*Key("c0d2")).empty());

    // What the device kept before: the filter's answer and the operation's name.
    const std::vector<std::string> names = {kRecordsAssociateDrive, stubtree::kWriteDrive};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Rebuilds the refusing filter's answer with the same setters and adds the name, so a text
        // changed in that filter must be changed here too.
        Core::FilterReturn expected;
        expected.SetUnavailableReason(stubtree::ATTR_VALUE_UNAVAILABLE_REASON_STUB_REFUSED);
        expected.SetUnavailableComment("Refused <by> the script & its rules");
        expected.SetAttribute(ATTR_NAME_OPERATION_NAME, AttributeValue(names[i]));
        EXPECT_EQ(expected.GetAttributes(), first[i]->GetAttributes());
    }
}

TEST_F(SharedRefusals, AChangeToOneDevicesRecordReachesNoOtherDevice) {
    const shared_ptr<Device> first = Key("c0d0");
    const shared_ptr<Device> second = Key("c0d1");
    // Unlike the listed records, this one can be written to, so it has to be a copy of the shared
    // record.
    shared_ptr<AttributeSource> mine = first->GetUnavailableOperation(stubtree::kWriteDrive);
    ASSERT_TRUE(mine);
    mine->SetAttribute(ATTR_NAME_UNAVAILABLE_REASON, AttributeValue("CHANGED"));
    mine->RemoveAttribute(ATTR_NAME_UNAVAILABLE_REASON_COMMENT);

    // Includes the device the copy came from: its own record must not change either.
    for (const shared_ptr<Device>& device : {first, second}) {
        SCOPED_TRACE(device->GetUniqueId());
        const shared_ptr<AttributeSource> record =
            device->GetUnavailableOperation(stubtree::kWriteDrive);
        ASSERT_TRUE(record);
        EXPECT_NE(mine.Get(), record.Get());
        EXPECT_EQ(stubtree::ATTR_VALUE_UNAVAILABLE_REASON_STUB_REFUSED,
                  record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
        EXPECT_TRUE(record->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    }
    // Compares addresses again, so it would also fail if the write had given the first device a
    // record of its own.
    EXPECT_EQ(Records(*first), Records(*second)) << "the shared records stay as they were";
}

}  // namespace
