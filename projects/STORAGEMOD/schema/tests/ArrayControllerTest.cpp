// Schema::ArrayController and the functions on controller data: identity, copies and refreshes,
// child order, the feature-page walk and the capability values, OFA states, cache-ratio and
// SSD-cache limits, model tests; and the capability values from a simulated controller's own
// identify data and feature pages.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"

namespace {

using namespace schematest;
using Controller = Schema::ArrayController;
using Bytes = std::vector<std::uint8_t>;

// The limits are fixed at 64 logical and 256 physical drives, and the drive maps built further
// down use the same sizes. Only the key enters the identity, so two calls with one key give
// separate objects that count as the same device.
Common::shared_ptr<Controller> MakeController(const std::string& key,
                                              const std::string& path = "path") {
    return Common::shared_ptr<Controller>(new Controller(path, 64, 256, key));
}

// A SENSE_FEATURE buffer of 1024 bytes with the pages given as (page, sub, data length).
struct PageSpec {
    std::uint8_t page, sub;
    // Counts the data only, without the 4-byte page header. A page of length 12 therefore takes 16
    // bytes in the buffer.
    std::uint16_t length;
};
// The buffer starts with a 4-byte header whose bytes 2 and 3 hold the total length, header
// included. For {1,1,8} and {2,1,12} the pages start at 4 and 16 and the total is 32. totalAdjust
// moves only the stored total, never the pages, so a test can make the two disagree.
Bytes FeaturePages(std::initializer_list<PageSpec> pages, int totalAdjust = 0) {
    Bytes b(1024, 0);
    std::size_t at = 4;
    for (const PageSpec& p : pages) {
        // A page may declare more data than the buffer holds. The next header then has no room and
        // is left out, where at() would otherwise throw. The total written below still counts the
        // declared length of the last page that was placed.
        if (at + 4 > b.size()) break;
        b.at(at) = p.page;
        b.at(at + 1) = p.sub;
        Common::PutLe16(b, at + 2, p.length);
        // The sum is done in size_t, so a length of 0xFFFC advances by a full 65536 here and the
        // next pass breaks off. In 16 bits the same step would be 0.
        at += p.length + 4u;
    }
    // Only the low 16 bits are stored, so callers that declare lengths near 64 KiB overwrite the
    // total themselves afterwards.
    Common::PutLe16(b, 2, static_cast<std::uint16_t>(static_cast<int>(at) + totalAdjust));
    return b;
}

TEST(ArrayController, IdentityIsTheKeyAndOnlyTheTypeIsPublished) {
    auto a = MakeController("77", "path-a");
    EXPECT_EQ("AC:77", a->GetIdText());
    // The constructor publishes one attribute, the type. Everything else has to come from later
    // reads.
    EXPECT_EQ(1u, a->AttributeCount());
    EXPECT_EQ(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, a->GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_TRUE(a->IsSameDevice(*MakeController("77", "path-b"))) << "whatever the paths";
    EXPECT_FALSE(a->IsSameDevice(*MakeController("78", "path-a")));
    // A device of another class is not the same one, even when its type attribute and id text are
    // equal to the controller's.
    EXPECT_FALSE(a->IsSameDevice(*Typed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC:77")));
    // The defaults of the nine values and the transports' limits.
    EXPECT_TRUE(a->IsParityRaidSupported());
    EXPECT_FALSE(a->IsRaid5Allowed() || a->IsRaid1TvlSupported() ||
                 a->IsExtendedDriveMapSupported() || a->IsLargeVolumeSupported() ||
                 a->IsSplitMirrorSupported() || a->HasTransformationCache() ||
                 a->IsPowerlessTransformationSupported());
    EXPECT_TRUE(a->IsRaidModeActive());
    EXPECT_EQ(64, a->GetMaxLogicalDrives());
    EXPECT_EQ(256, a->GetMaxPhysicalDrives());
    // The controller inherits GetDevicePath from both a BMIC and a SCSI base, so each call must
    // name its base. Both have to hold the path given to the constructor.
    EXPECT_EQ("path-a", a->ConcreteBMICDevice::GetDevicePath());
    EXPECT_EQ("path-a", a->ConcreteSCSIDevice::GetDevicePath());
}

// Each value is set to the opposite of its default or to a number of its own, because a value that
// Clone forgot would otherwise pass unnoticed as a default. Parity RAID and RAID mode start as
// true and are therefore set to false.
TEST(ArrayController, CloneCarriesEveryValueAndTheLearnedTransferSizes) {
    auto a = MakeController("5");
    Controller::RaidCapabilities values;
    values.parityRaid = false;
    values.raid1Tvl = values.raid5 = values.extendedDriveMaps = values.largeVolume =
        values.splitMirror = true;
    a->SetRaidCapabilities(values);
    a->SetTransformationCacheSize(4096);
    a->SetPowerlessTransformationSupported(true);
    a->SetRaidModeActive(false);
    // Transfer sizes are kept per command code, so the copy is asked for the same code, 0x11,
    // further down.
    a->SetTransferSize(0x11, 1400);
    a->SetAttribute("ATTR_NAME_X", Core::AttributeValue("y"));
    // Clone hands back the general device type. The cast must succeed before the controller's own
    // getters can be called, hence the ASSERT after it.
    auto copy = Common::DynamicPointerCast<Controller>(a->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ("AC:5", copy->GetIdText());
    EXPECT_EQ("y", copy->GetAttributeString("ATTR_NAME_X"));
    EXPECT_FALSE(copy->IsParityRaidSupported());
    EXPECT_TRUE(copy->IsRaid1TvlSupported() && copy->IsRaid5Allowed() &&
                copy->IsExtendedDriveMapSupported() && copy->IsLargeVolumeSupported() &&
                copy->IsSplitMirrorSupported());
    EXPECT_EQ(4096u, copy->GetTransformationCacheSize());
    EXPECT_TRUE(copy->IsPowerlessTransformationSupported());
    EXPECT_FALSE(copy->IsRaidModeActive());
    EXPECT_EQ(1400u, copy->GetTransferSize(0x11));
    EXPECT_EQ(256, copy->GetMaxPhysicalDrives());
}

// The existing object differs from the found one in path, transfer size and attributes, so each
// check shows which side won. Capabilities, cache size and RAID mode come from the found object,
// while path and transfer sizes stay with the existing one.
TEST(ArrayController, UpdateFromTakesTheValuesAndClearsTheAttributesButKeepsKeyAndTransport) {
    auto existing = MakeController("5", "old-path");
    existing->SetTransferSize(0x64, 512);
    existing->SetAttribute("ATTR_NAME_OLD", Core::AttributeValue("1"));
    auto found = MakeController("5", "new-path");
    Controller::RaidCapabilities values;
    values.raid5 = true;
    values.splitMirror = true;
    found->SetRaidCapabilities(values);
    found->SetTransformationCacheSize(8);
    found->SetRaidModeActive(false);
    existing->UpdateFrom(found);
    // Even the type attribute is gone, and the one that the found controller carries is not copied
    // over. After a bare UpdateFrom the caller has to publish the attributes again.
    EXPECT_EQ(0u, existing->AttributeCount()) << "the reads publish them again";
    EXPECT_TRUE(existing->IsRaid5Allowed());
    EXPECT_TRUE(existing->IsSplitMirrorSupported());
    EXPECT_EQ(8u, existing->GetTransformationCacheSize());
    EXPECT_FALSE(existing->IsRaidModeActive());
    EXPECT_EQ("old-path", existing->ConcreteBMICDevice::GetDevicePath());
    EXPECT_EQ(512u, existing->GetTransferSize(0x64));
    // Another class changes nothing.
    existing->SetAttribute("ATTR_NAME_KEEP", Core::AttributeValue("1"));
    // The argument has the controller's type text but is not an ArrayController. The class
    // decides, so the attribute set just before must survive instead of being cleared.
    existing->UpdateFrom(Typed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "x"));
    EXPECT_TRUE(existing->HasAttribute("ATTR_NAME_KEEP"));
    // Rediscovery through the tree keeps the node and takes the new values.
    auto root = Schema::ModRoot::Create();
    auto inTree = MakeController("9");
    root->ReceiveDevice(inTree);
    auto again = MakeController("9");
    again->SetTransformationCacheSize(77);
    // ReceiveDevice returns false because key 9 is already in the tree. The values of the second
    // object go into the first, so pointers to the first stay valid and show the new cache size of
    // 77.
    EXPECT_FALSE(root->ReceiveDevice(again));
    EXPECT_EQ(77u, inTree->GetTransformationCacheSize());
    // UpdateFrom alone leaves no attributes, so the type must have been published again by the
    // time ReceiveDevice returns.
    EXPECT_EQ(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, inTree->GetAttributeString(ATTR_NAME_TYPE));
}

// Arrays and other devices are added alternately. Each later drive or enclosure has to be placed
// before the arrays already there, and within both groups the order of adding is kept.
TEST(ArrayController, ArraysStayBehindEveryOtherChild) {
    auto root = Schema::ModRoot::Create();
    auto controller = Add(root, Core::DevicePtr(MakeController("1")));
    Add(controller, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "d1"));
    Add(controller, MakeArray(0, {0}, {0}));
    Add(controller, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "d2"));
    Add(controller, MakeArray(1, {1}, {1}));
    Add(controller, Typed(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "e1"));
    std::vector<std::string> order;
    for (auto it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it)
        order.push_back((*it)->GetIdText());
    EXPECT_EQ((std::vector<std::string>{"d1", "d2", "e1", "AC:1,A:0", "AC:1,A:1"}), order);
}

// An array as discovery hands it over: logical drives, data drives, spares.
struct HandedArray {
    // Drive numbers, each used as a bit index in a map. Logical numbers must stay below 64, data
    // and spare numbers below 256.
    std::vector<std::uint16_t> logical, data, spares;
};

// Only the three hand-written lists vary. The other drive maps get the shared empty map, so they
// cannot influence which array is matched.
Common::shared_ptr<Schema::Array> ArrayFromHand(std::uint16_t number, const HandedArray& hand) {
    LogicalDriveMap logical(std::uint16_t{64});
    PhysicalDriveMap data(std::uint16_t{256}), spares(std::uint16_t{256});
    for (const std::uint16_t n : hand.logical) logical.SetBit(n);
    for (const std::uint16_t n : hand.data) data.SetBit(n);
    for (const std::uint16_t n : hand.spares) spares.SetBit(n);
    const PhysicalDriveMap none(std::uint16_t{256});
    return Common::shared_ptr<Schema::Array>(
        new Schema::Array(number, logical, data, none, spares, none, none, {}, 0, 0));
}

// Places the existing arrays (behind two drives), then receives the found ones in order, with or
// without the index. Says which child each found array became: "c<k>" the k-th existing array,
// "f<j>" the child that found array j added; then every array child's maps, in child order.
std::string ReceiveArrays(const std::vector<HandedArray>& existing,
                          const std::vector<HandedArray>& found, bool indexed) {
    auto root = Schema::ModRoot::Create();
    auto controllerHandle = Add(root, Core::DevicePtr(MakeController("1")));
    auto& controller = static_cast<Controller&>(*controllerHandle);
    // With two drives in front, an array's position among the children differs from its position
    // among the arrays, which would expose a matcher that mixes up the two.
    Add(controllerHandle, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "d1"));
    Add(controllerHandle, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "d2"));
    // Labels hang on the object's address, because a match overwrites an array's number and drive
    // maps and only the address still tells which object it was.
    std::map<const Core::Device*, std::string> labels;
    for (std::size_t k = 0; k < existing.size(); ++k)
        labels[Add(controllerHandle, ArrayFromHand(static_cast<std::uint16_t>(k), existing[k]))
                   .Get()] = "c" + std::to_string(k);
    std::string outcome;
    {
        std::optional<Controller::ArrayMatching> matching;
        // The index is constructed before the first array is received and stays alive through the
        // whole loop, so it has to follow each change made by ReceiveDevice. The optional stays
        // empty in the run without it.
        if (indexed) matching.emplace(controller);
        for (std::size_t j = 0; j < found.size(); ++j) {
            // Numbers from 100 up cannot clash with the existing arrays, which are numbered from
            // 0. After the call, the one child with this number is the array that was matched or
            // added.
            const auto number = static_cast<std::uint16_t>(100 + j);
            controller.ReceiveDevice(ArrayFromHand(number, found[j]));
            for (auto it = controller.ChildrenBegin(); it != controller.ChildrenEnd(); ++it) {
                auto* array = dynamic_cast<Schema::Array*>(it->Get());
                if (array == nullptr || array->GetArrayNumber() != number) continue;
                // emplace leaves an existing label alone. A matched array keeps its "c1" or
                // earlier "f0", and only an object not seen before gets "f" with the current
                // index.
                auto label = labels.emplace(array, "f" + std::to_string(j)).first;
                outcome += label->second + " ";
            }
        }
    }
    auto bits = [](const DriveMap& map) {
        std::string text;
        // NextSetBit gives a value not below BitCapacity once no set bit is left, which ends the
        // loop. Bits 1 and 2 become "1,2", and an empty map gives an empty text.
        for (std::uint64_t n = map.NextSetBit(0); n < map.BitCapacity(); n = map.NextSetBit(n + 1))
            text += (text.empty() ? "" : ",") + std::to_string(n);
        return text;
    };
    outcome += "|";
    for (auto it = controller.ChildrenBegin(); it != controller.ChildrenEnd(); ++it)
        if (auto* array = dynamic_cast<Schema::Array*>(it->Get()))
            outcome += " ld{" + bits(array->GetLogicalDriveMap()) + "}d{" +
                       bits(array->GetDataDriveMap()) + "}";
    return outcome;
}

// The index finds the same child as a walk over every child: the first array with equal data
// drives, or with the same logical drives and a data drive in common.
TEST(ArrayController, ArraysAreMatchedByDataDriveAsTheWalkMatchesThem) {
    struct Case {
        const char* name;
        std::vector<HandedArray> existing, found;
        const char* outcome;
    };
    // In the "drives moved" case, {2,5} shares drive 2 with c0 and has the same logical drive, so
    // c0 now holds {2,5}. Next, {5} finds c0 through drive 5, which is new there. Last, {1}
    // matches nothing because c0 gave up drive 1, so f2 is added. An index not updated after each
    // match would fail here.
    const Case cases[] = {
        {"equal data drives, other logical drives",
         {{{0}, {1, 2}, {}}, {{1}, {3}, {}}},
         {{{5}, {3}, {}}},
         "c1 | ld{0}d{1,2} ld{5}d{3}"},
        {"a drive shared with two, the logical drives of the second",
         {{{0}, {1, 2}, {}}, {{1}, {2, 3}, {}}},
         {{{1}, {2, 4}, {}}},
         "c1 | ld{0}d{1,2} ld{1}d{2,4}"},
        {"two match: the first",
         {{{0}, {1, 2}, {}}, {{0}, {3, 4}, {}}},
         {{{0}, {2, 3}, {}}},
         "c0 | ld{0}d{2,3} ld{0}d{3,4}"},
        {"drives moved: found again by the new ones, no longer by the old",
         {{{0}, {1, 2}, {}}, {{1}, {3}, {}}},
         {{{0}, {2, 5}, {}}, {{0}, {5}, {}}, {{2}, {1}, {}}},
         "c0 c0 f2 | ld{0}d{5} ld{1}d{3} ld{2}d{1}"},
        {"spares take no part",
         {{{0}, {4}, {6}}},
         {{{1}, {6}, {4}}, {{2}, {7}, {4}}},
         "f0 f1 | ld{0}d{4} ld{1}d{6} ld{2}d{7}"},
        {"an array added in the pass is found by the next",
         {},
         {{{0}, {7}, {}}, {{0}, {7, 8}, {}}, {{1}, {8}, {}}},
         "f0 f0 f2 | ld{0}d{7,8} ld{1}d{8}"},
        {"no data drives: equal empty maps",
         {{{3}, {}, {}}, {{4}, {9}, {}}},
         {{{5}, {}, {}}},
         "c0 | ld{5}d{} ld{4}d{9}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both runs build their own tree and must give the same text, first by the plain walk and
        // then through the index. A change to the matching rule has to be made in both paths.
        EXPECT_EQ(c.outcome, ReceiveArrays(c.existing, c.found, false));
        EXPECT_EQ(c.outcome, ReceiveArrays(c.existing, c.found, true));
    }
}

TEST(ArrayController, SetFailedStateRpiAndStripeLimit) {
    auto root = Schema::ModRoot::Create();
    auto c = MakeController("1");
    root->ReceiveDevice(c);
    // One call publishes two attributes, the general status as not OK and the given text as the
    // controller state.
    c->SetFailedControllerState("ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_CONTROLLER_MODE");
    EXPECT_EQ(ATTR_VALUE_STATUS_NOT_OK, c->GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ("ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_CONTROLLER_MODE",
              c->GetAttributeString(ATTR_NAME_CONTROLLER_STATE));
    EXPECT_FALSE(c->IsAllRaidRpiSupported());
    c->SetAttribute(ATTR_NAME_ALL_RAID_RPI_SUPPORTED,
                    Core::AttributeValue("ATTR_VALUE_ALL_RAID_RPI_SUPPORTED_TRUE"));
    EXPECT_TRUE(c->IsAllRaidRpiSupported());

    // The limit is asked for with a logical drive, two levels below the controller, so the
    // function has to climb the tree to reach the attributes set on the controller.
    auto drive =
        Add(Add(c, MakeArray(0, {0}, {0})), Core::DevicePtr(new Schema::LogicalDrive(0, "")));
    EXPECT_EQ(512, Controller::GetMaxStripeSizeKB(drive)) << "neither published";
    c->SetAttribute(ATTR_NAME_RAID_45_STRIPE_SIZE, Core::AttributeValue(std::uint16_t{256}));
    c->SetAttribute(ATTR_NAME_RAID_6_STRIPE_SIZE, Core::AttributeValue(std::uint16_t{1024}));
    // The larger of the two published sizes counts: 256 for RAID 4/5 and 1024 for RAID 6 give
    // 1024.
    EXPECT_EQ(1024, Controller::GetMaxStripeSizeKB(drive));
    // The attribute now holds a text in place of a 16-bit number. It is not parsed, so the larger
    // of 256 and 0 remains.
    c->SetAttribute(ATTR_NAME_RAID_6_STRIPE_SIZE, Core::AttributeValue("2048"));
    EXPECT_EQ(256, Controller::GetMaxStripeSizeKB(drive)) << "a text counts as 0";
    EXPECT_EQ(512, Controller::GetMaxStripeSizeKB(Core::DevicePtr())) << "no controller";
}

TEST(FeaturePages, TheWalkFindsTheFirstMatchAndStaysInsideTotalAndBuffer) {
    // The pages start at 4, then at 4 + 4 + 8 = 16, then at 16 + 4 + 12 = 32. The two pages 2/1
    // differ only in length and position, so the offset shows which of them was found.
    const Bytes two = FeaturePages({{1, 1, 8}, {2, 1, 12}, {2, 1, 4}});
    const std::uint8_t* found = FindFeaturePage(two.data(), two.size(), 2, 1);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(16, found - two.data()) << "the first of two";
    EXPECT_EQ(two.data() + 4, FindFeaturePage(two.data(), two.size(), 1, 1));
    EXPECT_EQ(nullptr, FindFeaturePage(two.data(), two.size(), 2, 2));

    struct Case {
        const char* name;
        Bytes buffer;
    };
    // The page 2/1 is really in the buffer, but a total of 4 covers the header alone. The walk
    // must trust the total and not look at the bytes behind it.
    Bytes shortTotal = FeaturePages({{2, 1, 12}});
    Common::PutLe16(shortTotal, 2, 4);
    // The second page starts at 4 + 104 = 108, and the true total of 124 is lowered to 104. Its
    // header thus lies in the buffer but outside the total.
    Bytes pastTotal =
        FeaturePages({{1, 1, 100}, {2, 1, 12}}, -20);  // the first page runs past the total
    Bytes hugeTotal =
        FeaturePages({{1, 1, 1018}, {2, 1, 12}});  // the second header would end beyond the buffer
    // The first page ends at 4 + 4 + 1018 = 1026, beyond the 1024 bytes. With the total at its
    // maximum, only the check against the buffer size can stop the walk.
    Common::PutLe16(hugeTotal, 2, 0xFFFF);
    // 0xFFFC plus the 4 header bytes is 0x10000. A walk that kept its offset in 16 bits would stay
    // on the first page, which never matches 2/1, and would not end.
    Bytes wrap = FeaturePages({{1, 1, 0xFFFC}, {2, 1, 12}});  // a step of 0 in 16 bits
    Common::PutLe16(wrap, 2, 0xFFFF);
    const Case cases[] = {{"total of 4", shortTotal},
                          {"past the total", pastTotal},
                          {"past the buffer", hugeTotal},
                          {"wrapping length", wrap}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, FindFeaturePage(c.buffer.data(), c.buffer.size(), 2, 1));
    }
    EXPECT_EQ(nullptr, FindFeaturePage(nullptr, 0, 2, 1));
    // Three bytes do not reach the end of the 16-bit total at offset 2, so the size must be
    // checked before the total is read.
    EXPECT_EQ(nullptr, FindFeaturePage(two.data(), 3, 2, 1));
}

TEST(FeaturePages, ApplyTakesTheRaidPageOrTheIdentifyFlags) {
    // The identify data is all zero, so the values that are off by default can only be switched on
    // by the feature page.
    const Bytes identify(1024, 0);
    Bytes pages = FeaturePages({{2, 1, 12}});
    // The first 4 is where the page starts in the buffer, the second skips the page's own header.
    // The flags are therefore the first data bytes of page 2/1.
    pages[4 + 4] = 0x20 | 0x40;                   // bFlags: large volume, split mirror
    pages[4 + 5] = 0x08;                          // bFlags2: extended maps
    Common::PutLe32(pages, 4 + 8, 0x400 | 0x08);  // RAID 1TVL and RAID 5
    auto c = MakeController("1");
    ApplyFeaturePages(*c, identify.data(), identify.size(), pages.data(), pages.size(), true);
    EXPECT_TRUE(c->IsParityRaidSupported() && c->IsRaid5Allowed() && c->IsRaid1TvlSupported() &&
                c->IsExtendedDriveMapSupported() && c->IsLargeVolumeSupported() &&
                c->IsSplitMirrorSupported());

    // Pages read but without page 2 sub-page 1: the values stay.
    auto fresh = MakeController("2");
    const Bytes other = FeaturePages({{1, 1, 8}});
    // The flag says that the pages were read, so the identify flags are not used as a substitute
    // even though the wanted page is absent. A new controller keeps parity RAID on and RAID 5 off,
    // as constructed.
    ApplyFeaturePages(*fresh, identify.data(), identify.size(), other.data(), other.size(), true);
    EXPECT_TRUE(fresh->IsParityRaidSupported());
    EXPECT_FALSE(fresh->IsRaid5Allowed());

    // Not read: the identify flags (bit 0 of 184 clears parity and RAID 5).
    struct Case {
        std::uint32_t yetMore;
        std::uint8_t features, more;
        bool parity, tvl, ext, large, split;
    };
    // The second row sets bit 0 at offset 184 and clears the rest, so everything is off. The third
    // sets every bit of byte 123 except 0x02 and only 0x40 in byte 145, and extended maps is then
    // the only one of the last four that comes on.
    const Case cases[] = {{0x0, 0x02, 0x40 | 0x80 | 0x10, true, true, true, true, true},
                          {0x1, 0x00, 0x00, false, false, false, false, false},
                          {0x0, 0xFD, 0x40, true, false, true, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.more);
        Bytes id(1024, 0);
        Common::PutLe32(id, 184, k.yetMore);
        id[123] = k.features;
        id[145] = k.more;
        auto d = MakeController("3");
        // The buffer still holds the full RAID page from above. Passing false must make it count
        // for nothing, which the rows with false results prove.
        ApplyFeaturePages(*d, id.data(), id.size(), pages.data(), pages.size(), false);
        EXPECT_EQ(k.parity, d->IsParityRaidSupported());
        // RAID 5 has no column of its own, because on this path it is set together with parity
        // RAID.
        EXPECT_EQ(k.parity, d->IsRaid5Allowed());
        EXPECT_EQ(k.tvl, d->IsRaid1TvlSupported());
        EXPECT_EQ(k.ext, d->IsExtendedDriveMapSupported());
        EXPECT_EQ(k.large, d->IsLargeVolumeSupported());
        EXPECT_EQ(k.split, d->IsSplitMirrorSupported());
    }
}

TEST(FeaturePages, RaidModeFollowsAValidModeByteOnly) {
    struct Case {
        std::uint32_t yetMore, fixedLength;
        std::uint8_t mode;
        std::size_t length;
        bool reports, raidMode;
    };
    // The mode byte at offset 292 counts only if three things hold: bit 0x100000 at 184 is set,
    // the length stored at 240 covers the byte, and so does the buffer. A stored length of 292
    // ends at byte 291 and is too short, while 293 is just enough. Modes 0 and 2 mean RAID mode, 1
    // and 3 do not.
    const Case cases[] = {
        {0x100000, 1024, 0, 1024, true, true},  {0x100000, 1024, 2, 1024, true, true},
        {0x100000, 1024, 1, 1024, true, false}, {0x100000, 1024, 3, 1024, true, false},
        {0x100000, 292, 1, 1024, false, true},  {0x100000, 293, 1, 1024, true, false},
        {0x000000, 1024, 1, 1024, false, true}, {0x100000, 1024, 1, 292, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.fixedLength) + " mode " + std::to_string(k.mode) + " len " +
                     std::to_string(k.length));
        Bytes id(1024, 0);
        Common::PutLe32(id, 184, k.yetMore);
        Common::PutLe32(id, 240, k.fixedLength);
        id[292] = k.mode;
        EXPECT_EQ(k.reports, ReportsCurrentControllerMode(id.data(), k.length));
        auto c = MakeController("1");
        // Starting from the opposite value proves that the call writes the mode each time. Where
        // no valid mode is reported, RAID mode must be switched on and not just left as it was.
        c->SetRaidModeActive(!k.raidMode);
        // There is no page buffer at all, yet the mode is still applied, since it comes from the
        // identify data and does not depend on the feature pages.
        ApplyFeaturePages(*c, id.data(), k.length, nullptr, 0, true);
        EXPECT_EQ(k.raidMode, c->IsRaidModeActive());
    }
}

TEST(ControllerStates, OnlineFirmwareActivation) {
    struct Case {
        const char* status;  // null: absent
        bool pending, inProgress;
    };
    // Pending and in progress are separate answers: INITIATE_PENDING is both, INITIATE_DELAYING
    // only pending, FLUSHING only in progress. A status that is not recognised counts as in
    // progress, while an absent one counts as neither.
    const Case cases[] = {
        {nullptr, false, false},
        {"ATTR_VALUE_OFA_STATUS_INITIATE_PENDING", true, true},
        {"ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING", true, false},
        {"ATTR_VALUE_OFA_STATUS_NOT_RUNNING", false, false},
        {"ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED", false, false},
        {"ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED", false, false},
        {"ATTR_VALUE_OFA_STATUS_NOT_ENABLED", false, false},
        {"ATTR_VALUE_OFA_STATUS_FLUSHING", false, true},
        {"ATTR_VALUE_OFA_STATUS_UNKNOWN", false, true},
        {"SOMETHING_NEW", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status ? k.status : "(absent)");
        auto c = MakeController("1");
        if (k.status) c->SetAttribute(ATTR_NAME_OFA_STATUS, Core::AttributeValue(k.status));
        EXPECT_EQ(k.pending, IsOFAPending(c));
        EXPECT_EQ(k.inProgress, IsOFAInProgress(c));
    }
    EXPECT_FALSE(IsOFAPending(Core::DevicePtr()));
    EXPECT_FALSE(IsOFAInProgress(Core::DevicePtr()));
    // The type text must be compared as a whole. A test on the beginning alone would take a
    // controller for an array.
    EXPECT_TRUE(IsArrayDevice(MakeArray(0, {}, {})));
    EXPECT_FALSE(IsArrayDevice(MakeController("1")))
        << "ATTR_VALUE_TYPE_ARRAY_CONTROLLER only begins like it";
    EXPECT_FALSE(IsArrayDevice(Core::DevicePtr()));
}

TEST(ControllerStates, WriteCacheRatio) {
    struct Case {
        const char* total;
        const char* nonBacked;
        bool noBatteryEnabled;
        double kind0, kind1, kind2;
    };
    // With 4096 in total and 1024 not backed, kind 1 gives 3072 / 4096 = 75. With 1000 and 333 the
    // plain share is 66.7 percent, but 65 is expected. Kind 0 is 100 in every row, even without
    // cache, and kind 2 differs from kind 1 only when the cache without battery is enabled, where
    // it is 100.
    const Case cases[] = {
        {"4096", "1024", false, 100, 75, 75}, {"1000", "333", false, 100, 65, 65},
        {"2048", "0", false, 100, 100, 100},  {"1000", "333", true, 100, 65, 100},
        {"0", "0", false, 100, 0, 0},      // no cache
        {"100", "400", false, 100, 0, 0},  // more unbacked than there is
        {nullptr, nullptr, false, 100, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.total ? k.total : "(absent)");
        auto c = MakeController("1");
        // A null leaves the attribute unpublished, which is a different input from the text "0"
        // even though both give a ratio of 0.
        if (k.total) c->SetAttribute(ATTR_NAME_CACHE_SIZE_TOTAL, Core::AttributeValue(k.total));
        if (k.nonBacked)
            c->SetAttribute(ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC,
                            Core::AttributeValue(k.nonBacked));
        if (k.noBatteryEnabled)
            c->SetAttribute(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                            Core::AttributeValue(ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED));
        EXPECT_EQ(k.kind0, GetDirEvizuRatioPercent(c, 0));
        EXPECT_EQ(k.kind1, GetDirEvizuRatioPercent(c, 1));
        EXPECT_EQ(k.kind2, GetDirEvizuRatioPercent(c, 2));
    }
}

TEST(ControllerStates, I2CCapableModels) {
    struct Case {
        const char* name;
        bool capable;
    };
    // The family name may stand anywhere in the text, with something before or after it. The
    // single models must equal the whole text, so one more digit, as in PORTELL_0031, is enough to
    // fail.
    const Case cases[] = {
        {"ATTR_VALUE_CONTROLLER_NAME_DOSKER_004", true},  // the family, any member
        {"X ATTR_VALUE_CONTROLLER_NAME_DOSKER", true},
        {"ATTR_VALUE_CONTROLLER_NAME_PORTELL_003", true},  // single models, exactly
        {"ATTR_VALUE_CONTROLLER_NAME_PORTELL_0031", false},
        {"ATTR_VALUE_CONTROLLER_NAME_TRASKEN_002", true},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_001", false},
        {"", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeController("1");
        c->SetAttribute(ATTR_NAME_CONTROLLER_NAME, Core::AttributeValue(k.name));
        EXPECT_EQ(k.capable, IsI2CCapableModel(c));
    }
    EXPECT_FALSE(IsI2CCapableModel(Core::DevicePtr()));
}

class SSDCacheLimits : public ::testing::Test {
protected:
    // The algorithm table is shared by all queries and outlives a test. Resetting before and after
    // keeps values from another test out of this one, and this test's values out of later ones.
    void SetUp() override { ResetSSDCachingAlgorithms(); }
    void TearDown() override { ResetSSDCachingAlgorithms(); }
    // A controller in a tree with algorithm slot n of the given type and maximum data-volume bits.
    Common::shared_ptr<Controller> WithAlgorithm(int slot, const char* type, const char* bits) {
        // Each call starts a new tree and drops the fixture's hold on the previous one, while a
        // controller returned earlier lives on through the pointer of its caller.
        root_ = Schema::ModRoot::Create();
        auto c = MakeController("1");
        root_->ReceiveDevice(c);
        const std::string prefix = "ATTR_NAME_SSD_CACHING_ALGO" + std::to_string(slot);
        c->SetAttribute(prefix + "_TYPE", Core::AttributeValue(type));
        c->SetAttribute(prefix + "_MAXDATAVOL_BITS", Core::AttributeValue(bits));
        // This value is the same for each slot and does not enter the expected sizes, which follow
        // from the data-volume bits and the line size.
        c->SetAttribute(prefix + "_DIREVIZUVOL_BITS", Core::AttributeValue("3"));
        return c;
    }
    // Holds the tree for as long as the test queries its controller.
    Core::DevicePtr root_;
};

TEST_F(SSDCacheLimits, BaseTimesTwoToTheDataVolumeBits) {
    auto c = WithAlgorithm(0, "2", "10");
    // The base is 128 for 64 KiB lines and doubles with the line size to 256 and 512. Ten bits
    // give 128 * 1024 = 131072. As support for longer lines is published, the largest supported
    // size sets the result.
    EXPECT_EQ(128u << 10, GetMaxSSDCacheSize(c, 2)) << "64 KiB lines";
    c->SetAttribute(ATTR_NAME_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED,
                    Core::AttributeValue("ATTR_VALUE_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED_TRUE"));
    EXPECT_EQ(256u << 10, GetMaxSSDCacheSize(c, 2));
    c->SetAttribute(ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED,
                    Core::AttributeValue("ATTR_VALUE_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED_TRUE"));
    EXPECT_EQ(512u << 10, GetMaxSSDCacheSize(c, 2));
    EXPECT_EQ(512u << 10, GetMaxSSDCacheSize(c, 7)) << "other kinds share type 2's entry";
    EXPECT_EQ(0u, GetMaxSSDCacheSize(c, 1)) << "type 1 has no algorithm";
    struct Case {
        std::uint32_t line;
        std::uint64_t size;
    };
    // Here the caller chooses the line size, so 64 still gives the smallest limit although 256 KiB
    // lines are supported by now. A size outside the three known ones, such as 32, gives 0.
    for (const Case& k :
         {Case{64, 128u << 10}, Case{128, 256u << 10}, Case{256, 512u << 10}, Case{32, 0}}) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(k.size, GetMaxSSDCacheSizeForLineSize(c, 2, k.line));
    }
}

TEST_F(SSDCacheLimits, SixtyFourBitsWrapAndZeroBitsGiveNothing) {
    auto c = WithAlgorithm(1, "3", "64");
    c->SetAttribute(ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED,
                    Core::AttributeValue("ATTR_VALUE_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED_TRUE"));
    // The expected value is 2^64 - 512, which equals 512 * (2^64 - 1) modulo 2^64. A plain shift
    // by 64 is undefined in C++, so the calculation cannot be replaced by one.
    EXPECT_EQ(std::numeric_limits<std::uint64_t>::max() - 511, GetMaxSSDCacheSize(c, 3));
    EXPECT_EQ(std::numeric_limits<std::uint64_t>::max() - 511,
              GetMaxSSDCacheSizeForLineSize(c, 3, 256));
    // Without the reset, the table from slot 1 would still be in use. Type 4 would then give 0
    // merely for lack of an algorithm, and the zero bits would not be tested.
    ResetSSDCachingAlgorithms();
    auto zero = WithAlgorithm(2, "4", "0");
    // Zero bits mean no limit value at all, and not 128 * 2^0 = 128.
    EXPECT_EQ(0u, GetMaxSSDCacheSize(zero, 4));
    ResetSSDCachingAlgorithms();
    auto type9 = WithAlgorithm(3, "9", "5");
    EXPECT_EQ(128u << 5, GetMaxSSDCacheSize(type9, 2)) << "a type above 4 fills type 2's entry";
}

TEST_F(SSDCacheLimits, TheTableIsLoadedOnceFromTheFirstController) {
    auto first = WithAlgorithm(0, "1", "4");
    EXPECT_EQ(128u << 4, GetMaxSSDCacheSize(first, 1));
    auto second = WithAlgorithm(0, "1", "8");
    // The second controller publishes 8 bits, but the answer is still 128 << 4 = 2048 from the
    // first. Whoever needs values from another controller has to reset the table before asking.
    EXPECT_EQ(128u << 4, GetMaxSSDCacheSize(second, 1)) << "not reloaded";
    ResetSSDCachingAlgorithms();
    // A query without a controller gives 0 and must not mark the table as loaded. Otherwise the
    // next query, which has one, would find an empty table instead of 128 << 8 = 32768.
    EXPECT_EQ(0u, GetMaxSSDCacheSize(Core::DevicePtr(), 1)) << "nothing to load from";
    EXPECT_EQ(128u << 8, GetMaxSSDCacheSize(second, 1))
        << "loaded by the first query with a controller";
}

// The capability values from the simulated controllers' own identify data and feature pages.
class SimControllerValues : public SchemaSimTest {};

TEST_F(SimControllerValues, FromIdentifyAndFeaturePages) {
    LoadText(R"({"controllers": [
      {"id": "big", "slot": 1, "model": "ZK RA-1", "serial": "S1", "firmware": "1.00", "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxPhysicalDrives": 256,
       "drives": [{"at": "1I:1:1", "gb": 100}]},
      {"id": "hba", "slot": 2, "model": "ZK RA-2", "serial": "S2", "firmware": "1.00", "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "mode": "hba", "featurePages": false,
       "drives": [{"at": "1I:1:1", "gb": 100}]}]})");
    struct Case {
        const char* id;
        bool pages, extended, raidMode;
    };
    // The first controller offers feature pages and takes its values from them. The second has
    // none and runs in HBA mode, so its values come from the identify flags and its RAID mode must
    // be off.
    for (const Case& k : {Case{"big", true, true, true}, Case{"hba", false, false, false}}) {
        SCOPED_TRACE(k.id);
        auto c = AddController(k.id, k.id, 32, k.extended ? 256 : 128);
        // Marks the log before the commands are sent, so that the last check can show that
        // identifying a controller and reading its pages changes no state in the machine.
        const auto mark = machine_->Log().Mark();
        SenseControllerCommand<IdentifyControllerTrait> identify;
        ASSERT_TRUE(identify.Execute(*c));
        GetSenseFeaturePages pages;
        // For the controller without feature pages the command is not sent at all. The result then
        // tells ApplyFeaturePages to ignore the page buffer and use the identify flags.
        const bool read = k.pages && pages.Execute(*c);
        EXPECT_EQ(k.pages, read);
        ApplyFeaturePages(*c, identify.GetBuffer(), pages.GetBuffer(), read);
        EXPECT_TRUE(c->IsLargeVolumeSupported());
        EXPECT_EQ(k.extended, c->IsExtendedDriveMapSupported());
        EXPECT_TRUE(c->IsRaid5Allowed()) << "the page's RAID 5 bit, or identify's parity bit clear";
        EXPECT_TRUE(c->IsParityRaidSupported());
        EXPECT_EQ(k.raidMode, c->IsRaidModeActive());
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    }
}

}  // namespace
