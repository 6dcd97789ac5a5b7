// Renaming a logical drive: the label sent after the identify, its printable form, and the name
// the drive reports afterwards.

#include <gtest/gtest.h>

#include <string>

#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "SettingsTestSupport.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

using NameOp = Operations::WriteSetLogicalDriveName;

constexpr char kRenameMachine[] = R"({"name": "rename", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0NAME01",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
  "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [{"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 100}]}]})";

class LogicalDriveName : public settingstest::SettingsOnMachine {
protected:
    void SetUp() override {
        Start(kRenameMachine, 32, 128);
        machine_->Log().Clear();
    }
    Core::DevicePtr Drive() {
        Core::DeviceList found;
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found.Empty() ? Core::DevicePtr() : *found.Begin();
    }
};

TEST_F(LogicalDriveName, ALongNameWithATabIsCutAndMadePrintable) {
    // 70 bytes: a tab at 4, the cut after byte 64.
    const std::string name = "data\tvolume-" + std::string(52, 'x') + "OVERFL";
    ASSERT_EQ(70u, name.size());
    EXPECT_TRUE(
        Perform(New<NameOp>(), {{ATTR_NAME_LOGICAL_DRIVE_NAME, name}}, Drive()).IsSuccess());
    EXPECT_EQ("10 57", Sent());
    Reenumerate();
    EXPECT_EQ("data volume-" + std::string(52, 'x'),
              Drive()->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME));
}

// The name the drive has, or an empty one for a drive without a name (the form as it opens),
// sends nothing and says nothing changed; an empty name on a named drive removes the name.
TEST_F(LogicalDriveName, TheNameItHasSendsNothingAndSaysSo) {
    struct Row {
        const char* name;
        const char* said;  // the nothing-changed line, "" when the label is written
        const char* sent;
    };
    // The name the drive holds is read in the write (10h) first.
    const Row rows[] = {
        {"", "STR_NOTE_NOTHING_CHANGED_NO_NAME", "10"},
        {"data", "", "10 57"},
        {"data", "STR_NOTE_NOTHING_CHANGED_NAME", "10"},
        {"", "", "10 57"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("'") + row.name + "' on '" +
                     Drive()->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME) + "'");
        machine_->Log().Clear();
        const auto result =
            Perform(New<NameOp>(), {{ATTR_NAME_LOGICAL_DRIVE_NAME, row.name}}, Drive());
        EXPECT_TRUE(result.IsSuccess());
        EXPECT_EQ(row.said, Core::WhatWasDoneLine(result));
        EXPECT_EQ(row.sent, Sent());
        Reenumerate();
        EXPECT_EQ(row.name, Drive()->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME));
    }
}

TEST_F(LogicalDriveName, MissingNameSendsNothingAndTheFilterTellsWhy) {
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_MISSING) + " " + ATTR_NAME_LOGICAL_DRIVE_NAME,
              Status(Perform(New<NameOp>(), {}, Drive())));
    EXPECT_EQ("", Sent());

    const Core::DevicePtr drive = Drive();
    NameOp op;
    EXPECT_EQ("available", configtest::Reason(op.pFilterImpl()->Apply(drive)));
    struct Row {
        const char* attribute;
        const char* value;
        const char* reason;
    };
    for (const Row& row : {Row{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_CONFIGURED,
                               ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED},
                           Row{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS,
                               ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING},
                           Row{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE,
                               ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE}}) {
        SCOPED_TRACE(row.value);
        const std::string old = drive->GetAttributeString(row.attribute);
        drive->SetAttributeFromString(row.attribute, row.value);
        EXPECT_EQ(std::string(row.reason) + " |  | ",
                  configtest::Verdict(op.pFilterImpl()->Apply(drive)));
        drive->SetAttributeFromString(row.attribute, old);
    }
}

}  // namespace
