#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "StorageTestSupport.h"

namespace {

std::string Text(std::uint32_t value) {
    return std::to_string(value);
}
std::string DeviceText(const ControllerIdentity& row) {
    return Text((std::uint32_t{row.vendorId} << 16) | row.deviceId);
}
std::string SubsystemText(const ControllerIdentity& row, std::uint16_t subsystemDevice) {
    return Text((std::uint32_t{row.subsystemVendorId} << 16) | subsystemDevice);
}

std::vector<const ControllerIdentity*> ControllerRows() {
    std::vector<const ControllerIdentity*> rows;
    for (const ControllerIdentity* row = ControllerIdentityTable::Rows(); row->vendorId != 0; ++row)
        rows.push_back(row);
    return rows;
}

TEST(ControllerIdentityTable, HasTheShapeTheLookupsRelyOn) {
    const auto rows = ControllerRows();
    ASSERT_EQ(ControllerIdentityTable::kControllerRows, rows.size());
    const ControllerIdentity& end = ControllerIdentityTable::Rows()[rows.size()];
    EXPECT_EQ(std::make_tuple(0, 0, 0, 0, 0, 0),
              std::make_tuple(end.vendorId, end.subsystemVendorId, end.deviceId,
                              end.subsystemDeviceId, end.fixedWord, end.anySubsystemDevice));
    EXPECT_TRUE(end.name.empty() && end.family.empty() && end.oemId.empty());

    std::map<std::string, int> names, families, oems;
    std::map<std::uint16_t, int> vendors;
    std::map<std::tuple<int, int, int, int>, std::set<std::string>> identities;
    std::map<std::string, std::pair<std::string, std::string>> nameFacts;
    int wildcards = 0;
    for (const ControllerIdentity* row : rows) {
        SCOPED_TRACE(row->name);
        EXPECT_EQ(7, row->fixedWord);
        EXPECT_EQ(0u, row->name.rfind("ATTR_VALUE_CONTROLLER_NAME_", 0));
        EXPECT_EQ(0u, row->family.rfind("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_", 0));
        EXPECT_EQ(0u, row->oemId.rfind("ATTR_VALUE_CONTROLLER_OEM_ID_", 0));
        ++names[row->name];
        ++families[row->family];
        ++oems[row->oemId];
        ++vendors[row->vendorId];
        wildcards += row->anySubsystemDevice;
        identities[{row->vendorId, row->subsystemVendorId, row->deviceId, row->subsystemDeviceId}]
            .insert(row->name);
        // A name always comes with the same family and OEM id.
        auto [fact, isNew] = nameFacts.emplace(row->name, std::make_pair(row->family, row->oemId));
        if (!isNew) {
            EXPECT_EQ(fact->second, std::make_pair(row->family, row->oemId));
        }
    }
    int twice = 0;
    for (const auto& [name, count] : names) {
        EXPECT_LE(count, 2) << name;
        twice += count == 2;
    }
    // 278 names with 306 rows: 28 names stand in two rows.
    EXPECT_EQ(278u, names.size());
    EXPECT_EQ(28, twice);
    EXPECT_EQ((std::map<std::string, int>{{ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN, 156},
                                          {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN, 109},
                                          {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER, 17},
                                          {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL, 15},
                                          {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1, 8},
                                          {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH, 1}}),
              families);
    EXPECT_EQ(24u, oems.size());
    for (const char* big :
         {ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR, ATTR_VALUE_CONTROLLER_OEM_ID_MALVEC,
          ATTR_VALUE_CONTROLLER_OEM_ID_QPN}) {
        EXPECT_GE(oems[big], 52) << big;
        EXPECT_LE(oems[big], 53) << big;
    }
    EXPECT_EQ(39, oems[ATTR_VALUE_CONTROLLER_OEM_ID_OSTREL]);
    for (const auto& [oem, count] : oems) EXPECT_LE(count, 53) << oem;
    EXPECT_EQ(1, wildcards);
    // The maker's main vendor id, ten rows of a second vendor, one of a third, a few of the maker's
    // other id.
    ASSERT_EQ(4u, vendors.size());
    std::multiset<int> counts;
    for (const auto& [vendor, count] : vendors) counts.insert(count);
    EXPECT_EQ((std::multiset<int>{1, 4, 10, 291}), counts);
    int sharedIdentities = 0;
    for (const auto& [identity, holders] : identities) {
        if (holders.size() > 1) ++sharedIdentities;
        EXPECT_LE(holders.size(), 2u);
    }
    EXPECT_EQ(9, sharedIdentities);
}

TEST(ControllerIdentityTable, FindsNamesByPciIdentity) {
    const auto rows = ControllerRows();
    const ControllerIdentity* wildcard = nullptr;
    for (const ControllerIdentity* row : rows)
        if (row->anySubsystemDevice) wildcard = row;
    ASSERT_NE(nullptr, wildcard);
    const ControllerIdentity* plain = rows[5];
    ASSERT_EQ(0, plain->anySubsystemDevice);

    std::string name;
    // The wildcard row matches whatever subsystem device id.
    for (std::uint16_t subsystemDevice :
         {std::uint16_t{0}, wildcard->subsystemDeviceId, std::uint16_t{0xFFFF}}) {
        name.clear();
        EXPECT_TRUE(ControllerIdentityTable::FindNameByIds(
            SubsystemText(*wildcard, subsystemDevice), DeviceText(*wildcard), name));
        EXPECT_EQ(wildcard->name, name);
    }
    // A plain row needs its subsystem device id; leading blanks and a sign are read.
    EXPECT_TRUE(ControllerIdentityTable::FindNameByIds(
        SubsystemText(*plain, plain->subsystemDeviceId), DeviceText(*plain), name));
    EXPECT_EQ(plain->name, name);
    name = "untouched";
    EXPECT_FALSE(ControllerIdentityTable::FindNameByIds(
        SubsystemText(*plain, static_cast<std::uint16_t>(plain->subsystemDeviceId + 0x4000)),
        DeviceText(*plain), name));
    EXPECT_EQ("untouched", name);
    EXPECT_FALSE(ControllerIdentityTable::FindNameByIds("", DeviceText(*plain), name));
    EXPECT_FALSE(ControllerIdentityTable::FindNameByIds("", DeviceText(*wildcard), name));
    EXPECT_TRUE(ControllerIdentityTable::FindNameByIds(
        "  +" + SubsystemText(*plain, plain->subsystemDeviceId), " " + DeviceText(*plain) + "xyz",
        name));
    EXPECT_EQ(plain->name, name);

    // An identity that stands in two rows gives the first row's name.
    int shared = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const ControllerIdentity& a = *rows[i];
            const ControllerIdentity& b = *rows[j];
            if (a.vendorId != b.vendorId || a.deviceId != b.deviceId ||
                a.subsystemVendorId != b.subsystemVendorId ||
                a.subsystemDeviceId != b.subsystemDeviceId)
                continue;
            ++shared;
            EXPECT_NE(a.name, b.name);
            ASSERT_TRUE(ControllerIdentityTable::FindNameByIds(
                SubsystemText(b, b.subsystemDeviceId), DeviceText(b), name));
            EXPECT_EQ(a.name, name);
        }
    EXPECT_EQ(9, shared);
}

TEST(ControllerIdentityTable, ReadsIdentityTextsModulo2To32) {
    EXPECT_EQ(2156275746u, ControllerIdentityTable::ParsePciIdentity("2156275746"));
    EXPECT_EQ(0x80862822u, ControllerIdentityTable::ParsePciIdentity(" \t2156275746 rest"));
    EXPECT_EQ(0xFFFFFFFFu, ControllerIdentityTable::ParsePciIdentity("-1"));
    EXPECT_EQ(1u, ControllerIdentityTable::ParsePciIdentity("4294967297"));
    EXPECT_EQ(0u, ControllerIdentityTable::ParsePciIdentity("none"));
}

TEST(ControllerIdentityTable, NameLookupsAreExact) {
    const ControllerIdentity& row = ControllerIdentityTable::Rows()[42];
    std::string family, oem;
    EXPECT_TRUE(ControllerIdentityTable::FindFamilyByName(row.name, family));
    EXPECT_TRUE(ControllerIdentityTable::FindOemIdByName(row.name, oem));
    EXPECT_EQ(row.family, family);
    EXPECT_EQ(row.oemId, oem);
    std::string lower = row.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& miss : {lower, row.name + " ", std::string(),
                                    std::string("ATTR_VALUE_CONTROLLER_NAME_GENERIC")}) {
        SCOPED_TRACE(miss);
        family = oem = "untouched";
        EXPECT_FALSE(ControllerIdentityTable::FindFamilyByName(miss, family));
        EXPECT_FALSE(ControllerIdentityTable::FindOemIdByName(miss, oem));
        EXPECT_EQ("untouched", family);
        EXPECT_EQ("untouched", oem);
    }
    // Every row's name is offered, in table order, twice for a name of two rows; never the empty
    // one.
    const Common::list<std::string> offered = ControllerIdentityTable::OfferedNames();
    ASSERT_EQ(ControllerIdentityTable::kControllerRows, offered.Size());
    std::size_t i = 0;
    for (const std::string& name : offered) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(ControllerIdentityTable::Rows()[i++].name, name);
    }
}

TEST(ControllerIdentityTable, CompanionRowsHaveTheShapeTheMapsRelyOn) {
    const ControllerCompanion* rows = ControllerIdentityTable::CompanionRows();
    std::map<std::string, int> names;
    std::set<std::uint32_t> identities;
    for (std::size_t i = 0; i < ControllerIdentityTable::kCompanionRows; ++i) {
        ++names[rows[i].name];
        identities.insert(rows[i].subsystemIdentity);
        std::string family;
        EXPECT_FALSE(ControllerIdentityTable::FindFamilyByName(rows[i].name, family))
            << rows[i].name << " is a controller the table lacks";
    }
    EXPECT_EQ(110u, names.size());
    EXPECT_EQ(ControllerIdentityTable::kCompanionRows, identities.size());
}

// The maps fill once, together, on the first lookup, and stay as they are.
TEST(ControllerIdentityTable, LookupsFillTheCompanionMapsOnce) {
    EXPECT_EQ("", ResolveControllerName("", ""));
    const ControllerCompanion& last =
        ControllerIdentityTable::CompanionRows()[ControllerIdentityTable::kCompanionRows - 1];
    const std::string lastKey = std::to_string(last.subsystemIdentity);
    Common::map<std::string, std::string>& names = ControllerNamesByPciId();
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(ControllerIdentityMapsMutex());
        EXPECT_EQ(ControllerIdentityTable::kCompanionRows, names.Size());
        EXPECT_EQ(last.name, names[lastKey]);
        EXPECT_EQ(last.family, ControllerFamiliesByName()[last.name]);
        EXPECT_EQ(last.oemId, ControllerOemIdsByName()[last.name]);
        EXPECT_EQ(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN,
                  ControllerFamiliesByName()[ATTR_VALUE_CONTROLLER_NAME_GENERIC]);
        // Change the map: a map that holds entries is never filled again.
        names.Erase(lastKey);
        names.Insert("1", "ATTR_VALUE_CONTROLLER_NAME_PLANTED");
    }
    EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_PLANTED", ResolveControllerName("1", "2"));
    EXPECT_EQ("", ResolveControllerName(lastKey, "2"));
    std::lock_guard<Common::Synchronization::LeafMutex> lock(ControllerIdentityMapsMutex());
    names.Erase("1");
    names.Insert(lastKey, last.name);
}

TEST(ControllerIdentityTable, ResolvesNamesFromTheTableThenTheMapsThenTheGenericSwitch) {
    const ControllerIdentity& row = ControllerIdentityTable::Rows()[5];
    const ControllerCompanion& companion = ControllerIdentityTable::CompanionRows()[3];
    const std::string subsystem = SubsystemText(row, row.subsystemDeviceId);
    EXPECT_EQ(row.name, ResolveControllerName(subsystem, DeviceText(row)));

    storagetest::LogCapture log(0xFFFF);
    EXPECT_EQ(companion.name,
              ResolveControllerName(std::to_string(companion.subsystemIdentity), "305419896"));
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "Controller (%s) with DeviceID/SSdeviceID: 0x12345678/0x%08x not found in static "
                  "table.",
                  companion.name, companion.subsystemIdentity);
    EXPECT_EQ(std::vector<std::string>{expected}, log.Lines());

    EXPECT_EQ("", ResolveControllerName("12", "34"));
    Operations::WriteSetCapabilityMask::GenericControllerSupport = true;
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_NAME_GENERIC, ResolveControllerName("12", "34"));
    Operations::WriteSetCapabilityMask::ResetSwitches();
}

TEST(ControllerIdentityTable, FamilyAndOemIdFromTheTableThenTheMapsThenTheDefaults) {
    const ControllerIdentity& row = ControllerIdentityTable::Rows()[42];
    const ControllerCompanion& companion = ControllerIdentityTable::CompanionRows()[7];
    struct Case {
        std::string name;
        std::string family;
        std::string oemId;
    };
    const Case cases[] = {
        {row.name, row.family, row.oemId},
        {companion.name, companion.family, companion.oemId},
        {ATTR_VALUE_CONTROLLER_NAME_GENERIC, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN,
         ATTR_VALUE_CONTROLLER_OEM_ID_QPN},
        {ATTR_VALUE_CONTROLLER_NAME_GENERIC_PERVAN, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
         ATTR_VALUE_CONTROLLER_OEM_ID_QPN},
        {"ATTR_VALUE_CONTROLLER_NAME_NONE", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN,
         ATTR_VALUE_CONTROLLER_OEM_ID_QPN},
        {"", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN, ATTR_VALUE_CONTROLLER_OEM_ID_QPN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.family, LookupControllerFirmwareFamily(c.name));
        EXPECT_EQ(c.oemId, LookupControllerOemId(c.name));
    }
    const std::string pervan = ControllerIdentityTable::Rows()[0].name;
    ASSERT_EQ(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN, LookupControllerFirmwareFamily(pervan));
    EXPECT_TRUE(IsPervanControllerOnType2Driver(pervan, 2));
    EXPECT_FALSE(IsPervanControllerOnType2Driver(pervan, 0));
    EXPECT_TRUE(IsPervanControllerOnType2Driver(ATTR_VALUE_CONTROLLER_NAME_GENERIC_PERVAN, 2));
    for (const ControllerIdentity* other : ControllerRows()) {
        if (other->family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN) continue;
        EXPECT_FALSE(IsPervanControllerOnType2Driver(other->name, 2)) << other->family;
        break;
    }
}

class AllowedControllerMaskTest : public ::testing::Test {
protected:
    ~AllowedControllerMaskTest() override { AllowedControllerMask::Reset(); }
};

TEST_F(AllowedControllerMaskTest, DecidesWhichNamedControllersDiscoveryAdmits) {
    const std::string a = ControllerIdentityTable::Rows()[0].name;
    const std::string b = ControllerIdentityTable::Rows()[1].name;
    // Start state: disabled mask, no names: everything is allowed.
    EXPECT_EQ(ATTR_VALUE_MASK_TYPE_DISABLED, AllowedControllerMask::GetMaskType());
    EXPECT_EQ(0u, AllowedControllerMask::GetNames().Size());
    EXPECT_TRUE(IsControllerNameAllowed(a));
    EXPECT_TRUE(IsControllerNameAllowed("ATTR_VALUE_CONTROLLER_NAME_GENERIC"));

    struct Case {
        const char* maskType;
        std::vector<std::string> names;
        bool allowsA, allowsB;
    };
    const Case cases[] = {
        {ATTR_VALUE_MASK_TYPE_ENABLED, {}, false, false},
        {ATTR_VALUE_MASK_TYPE_ENABLED, {a}, true, false},
        {ATTR_VALUE_MASK_TYPE_DISABLED, {a}, false, true},
        {ATTR_VALUE_MASK_TYPE_DISABLED, {}, true, true},
        {"ATTR_VALUE_MASK_TYPE_OTHER", {a}, false, false},
        {"", {}, false, false},
        {"attr_value_mask_type_enabled", {a, b}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maskType) + " with " + std::to_string(c.names.size()));
        Common::list<std::string> names;
        for (const std::string& name : c.names) names.PushBack(name);
        AllowedControllerMask::Set(c.maskType, names);
        EXPECT_EQ(c.allowsA, IsControllerNameAllowed(a));
        EXPECT_EQ(c.allowsB, IsControllerNameAllowed(b));
    }
    // Setting replaces the list; a name given twice is kept once.
    AllowedControllerMask::Set(ATTR_VALUE_MASK_TYPE_ENABLED, Common::list<std::string>{b, a, b});
    std::vector<std::string> kept;
    for (const std::string& name : AllowedControllerMask::GetNames()) kept.push_back(name);
    EXPECT_EQ((std::vector<std::string>{b, a}), kept);
}

}  // namespace
