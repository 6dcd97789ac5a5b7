// The controller reads of online firmware activation, identify LEDs, the boot controller and the
// device requery over a simulated controller: the activation states the controller reports, the
// LED flags of 64- and 200-drive controllers and the transfers that read them, the system ROM's
// controller order through the test seams of the boot table, and the requests the requery sends.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerBootableStatus.h"
#include "STORAGEMOD/operations/src/reads/ReadDeviceLEDInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadOFAStatus.h"
#include "STORAGEMOD/operations/src/reads/RequeryPhysicalDevice.h"
#include "STORAGEMOD/operations/tests/ControllerOnSimulator.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "SYSMOD/core/src/rom/SystemMemory.h"
#include "SYSMOD/core/src/rom/SystemRomBootTable.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using namespace discoverytest;

// Common ground for the suites below: one simulated controller named ctl, the device object that
// stands for it, and a view of the commands sent to it. Tests call an operation's filter and its
// visit separately, so a visit can also be tried where the filter would refuse.
class OnRequestReads : public storagetest::ControllerOnSimulator {
protected:
    // gtest runs this once before each suite that uses the fixture, so the registration has to
    // bear being repeated in one process.
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    // The text in more is put among the controller's JSON members, for example
    // "maxPhysicalDrives": 200. Start may be called again within a test, as the table-driven tests
    // do for each case.
    void Start(const std::string& more = "") {
        StartController(R"({"controllers": [)" + PervanController("ctl", 2, more) + "]}", nullptr);
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    }
    void SetTrue(const char* name) {
        // Ten characters are skipped because that is the length of ATTR_NAME_; the rest of the
        // name goes between ATTR_VALUE_ and _TRUE. A name without that prefix would give a wrong
        // value text.
        controller_->SetAttributeFromString(name, "ATTR_VALUE_" + std::string(name + 10) + "_TRUE");
    }
    // Moves the starting point for Bmic to the present end of the log, so that commands sent while
    // setting up are not counted.
    void Mark() { mark_ = machine_->Log().Mark(); }
    // (opcode, transfer length) of each BMIC command since the mark.
    std::vector<std::pair<int, std::uint32_t>> Bmic() const {
        std::vector<std::pair<int, std::uint32_t>> sent;
        // Records without a BMIC opcode are left out, so an empty result does not prove that no
        // other kind of command was sent.
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_))
            if (r.bmicOpcode) sent.emplace_back(*r.bmicOpcode, r.bmicTransfer);
        return sent;
    }
    static std::string Reason(const Core::FilterReturn& answer) {
        return answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    }

    std::uint64_t mark_ = 0;
};

// ---- online firmware activation

using ActivationStatus = OnRequestReads;

TEST_F(ActivationStatus, StatesPercentagesAndDelays) {
    // The activation values are the state code, the percentage, the delay set and the delay
    // remaining. A nullptr means the attribute must be absent, which differs from "0": a pending
    // activation has no percentage, a delaying one shows 0. In the final check the controller
    // still reports delays of 5 and 5, and neither may appear.
    const struct {
        const char* name;
        sim::Controller::Activation activation;
        const char* status;
        const char *percent, *delaySet, *delayRemaining;
    } cases[] = {
        {"pending, remaining 0 shows 1",
         {0xFD, 0, 30, 0},
         ATTR_VALUE_OFA_STATUS_INITIATE_PENDING,
         nullptr,
         "30",
         "1"},
        {"delaying", {0xFB, 0, 10, 7}, ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING, "0", "10", "7"},
        {"final check",
         {0x03, 40, 5, 5},
         ATTR_VALUE_OFA_STATUS_FINAL_CHECK,
         "40",
         nullptr,
         nullptr},
        {"code 0", {0x00, 12, 0, 0}, ATTR_VALUE_OFA_STATUS_UNKNOWN, "12", nullptr, nullptr},
        {"not running",
         {0xFF, 0, 0, 0},
         ATTR_VALUE_OFA_STATUS_NOT_RUNNING,
         nullptr,
         nullptr,
         nullptr},
    };
    Start();
    SetTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED);
    SetTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED);
    Operations::ReadOFAStatus read;
    EXPECT_TRUE(read.pFilterImpl()->Apply(controller_).IsAvailable());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the simulated controller changes between cases; the device object stays the same.
        // The attributes one case leaves are therefore still there when the next read starts, and
        // that read has to remove those that no longer apply, such as the delays 10 and 7 before
        // the final check.
        OnController("ctl", [&](sim::Controller& ctl) { ctl.activation = c.activation; });
        ASSERT_TRUE(read.visit(Controller()).IsSuccess());
        const auto expect = [&](const char* name, const char* value) {
            if (value)
                EXPECT_EQ(value, controller_->GetAttributeString(name)) << name;
            else
                EXPECT_FALSE(controller_->HasAttribute(name)) << name << " is gone";
        };
        expect(ATTR_NAME_OFA_STATUS, c.status);
        expect(ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE, c.percent);
        expect(ATTR_NAME_OFA_DELAY_TIME_SET, c.delaySet);
        expect(ATTR_NAME_OFA_DELAY_TIME_REMAINING, c.delayRemaining);
    }
}

// No activation is set on the simulator here. The read stores its answer on the controller, where
// the LED read's filter looks for it, so this also shows that a stored NOT_RUNNING does not block
// the LED read.
TEST_F(ActivationStatus, AnIdleControllerIsNotRunningAndBlocksNothing) {
    Start();
    SetTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED);
    SetTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED);
    Operations::ReadOFAStatus read;
    ASSERT_TRUE(read.visit(Controller()).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_OFA_STATUS_NOT_RUNNING,
              controller_->GetAttributeString(ATTR_NAME_OFA_STATUS));
    Operations::ReadDeviceLEDInfo led;
    EXPECT_TRUE(led.pFilterImpl()->Apply(controller_).IsAvailable());
}

TEST_F(ActivationStatus, FilterCommentsAndAFailedSense) {
    Start();
    Operations::ReadOFAStatus read;
    // Support is checked before enablement. Both refusals use the same reason, so only the comment
    // text tells them apart.
    Core::FilterReturn answer = read.pFilterImpl()->Apply(controller_);
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, Reason(answer));
    EXPECT_EQ("OFA Not supported on this controller",
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    SetTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED);
    answer = read.pFilterImpl()->Apply(controller_);
    EXPECT_EQ("OFA supported but not Enabled on this controller",
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    // Performed anyway on a controller that is not enabled: NOT_ENABLED, nothing sent.
    Mark();
    // The visit does not depend on the filter having been asked: it checks the enabled flag itself
    // and succeeds with a status of its own.
    ASSERT_TRUE(read.visit(Controller()).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_OFA_STATUS_NOT_ENABLED,
              controller_->GetAttributeString(ATTR_NAME_OFA_STATUS));
    EXPECT_TRUE(Bmic().empty());

    SetTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED);
    machine_->Inject(sim::Fault::Reject().OnBmic(0xD4, 3));
    // The sense command, opcode 0xD4, is refused. The NOT_ENABLED stored by the read before has to
    // go as well, or the controller would show an old state as if it had just been read.
    const Core::OperationReturn result = read.visit(Controller());
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_FALSE(controller_->HasAttribute(ATTR_NAME_OFA_STATUS));
}

// ---- identify LEDs

class LedRead : public OnRequestReads {
protected:
    // A controller of maxPhysicalDrives drives whose identify flags at `lit` are set.
    void StartWithFlags(std::uint16_t drives, const std::vector<std::uint16_t>& lit,
                        std::uint32_t duration) {
        // Start also makes a controller object, but the lines below replace it, together with the
        // root, by one constructed with this case's drive count. Its address still leads to the
        // simulated ctl.
        Start(R"("maxPhysicalDrives": )" + std::to_string(drives));
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("ctl"), 32, drives, "ctl"));
        root_->ReceiveDevice(controller_);
        OnController("ctl", [&](sim::Controller& c) {
            // assign sets every flag to 0 and sizes the list to the drive count, so each index in
            // lit must be below drives.
            c.maintenanceFlags.assign(drives, 0);
            for (std::uint16_t index : lit) c.maintenanceFlags[index] = 1;
            c.blinkDuration = duration;
            c.blinkSetAt = clock_.SteadyNow();  // the blink has just started
        });
    }
    Core::OperationReturn Read() {
        // The mark is moved first, so Bmic called after Read lists the commands of that one read.
        Mark();
        Operations::ReadDeviceLEDInfo read;
        return read.visit(Controller());
    }
};

TEST_F(LedRead, FlagsCountAndDurations) {
    // With no flag set the count is still given as "0", while the list of numbers is left out
    // altogether; nullptr in numbers stands for that.
    const struct {
        const char* name;
        std::uint16_t drives;
        std::vector<std::uint16_t> lit;
        std::uint32_t duration;
        const char *numbers, *count;
    } cases[] = {
        {"three lit of 64", 64, {0, 5, 17}, 600, "0,5,17", "3"},
        {"none lit, duration 0", 64, {}, 0, nullptr, "0"},
        {"beyond 128: the extended flags", 200, {3, 150, 199}, 600, "3,150,199", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithFlags(c.drives, c.lit, c.duration);
        const Core::OperationReturn result = Read();
        ASSERT_TRUE(result.IsSuccess());
        EXPECT_EQ(std::to_string(c.duration),
                  result.GetAttributeString(ATTR_NAME_IDENTIFY_ORIGINAL_DURATION));
        // An elapsed time is reported only when a duration is set; with duration 0 the attribute
        // is missing, not zero.
        EXPECT_EQ(c.duration != 0, result.HasAttribute(ATTR_NAME_IDENTIFY_ELAPSED_DURATION));
        EXPECT_EQ(c.count, result.GetAttributeString(ATTR_NAME_NUM_DEVICES_IDENTIFYING));
        if (c.numbers)
            EXPECT_EQ(c.numbers, result.GetAttributeString(ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS));
        else
            EXPECT_FALSE(result.HasAttribute(ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS));
        EXPECT_FALSE(controller_->HasAttribute(ATTR_NAME_NUM_DEVICES_IDENTIFYING))
            << "the answer is the result's, not the controller's";
    }
}

TEST_F(LedRead, TwoHundredDrivesLearnTheLengthOnceAndNeverUseTheCache) {
    StartWithFlags(200, {7}, 600);
    ASSERT_TRUE(Read().IsSuccess());
    // The first read asks for 512 bytes and learns from the reply that more follows: 512 plus one
    // flag byte for each of the 200 drives is 712. The second read starts with 712 at once, so the
    // length was kept although each Read makes a new operation.
    std::vector<std::pair<int, std::uint32_t>> sent = {{0x17, 512}, {0x17, 712}};
    EXPECT_EQ(sent, Bmic());
    ASSERT_TRUE(Read().IsSuccess());
    sent = {{0x17, 712}};
    EXPECT_EQ(sent, Bmic());

    // From here on the cache could answer: both switches are on and the controller is known to it.
    // The plain sense command goes out first, so that a maintenance reply may already be held when
    // the LED read runs.
    CommandCache::SetEnabled(true);
    CommandCache::SetSecondaryEnabled(true);
    CommandCache::AddDevice(AdapterAddress("ctl"));
    SenseControllerCommand<SenseMaintenanceTrait> plain;
    ASSERT_TRUE(plain.Execute(Controller()));
    const Core::OperationReturn result = Read();
    // The commands are collected and the switches turned off before the result is asserted. A
    // failed ASSERT leaves the test at once and would leave the process-wide cache on for the
    // tests after it.
    const auto fromController = Bmic();
    CommandCache::SetEnabled(false);
    CommandCache::SetSecondaryEnabled(false);
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_EQ(sent, fromController) << "the LED read bypasses the cache";
    EXPECT_EQ("7", result.GetAttributeString(ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS));
}

TEST_F(LedRead, FlagsOutsideTheReplyCountAsNotSet) {
    // The controller keeps its flags at 512-711 but says they start at 700: indexes 0-11 read
    // bytes 700-711 (the controller's flags 188-199), the other 188 lie past the reply.
    StartWithFlags(200, {188, 199}, 600);
    OnController("ctl", [](sim::Controller& c) {
        c.overrides.SetField("MAINTENANCE_OPERATION", "wOffsetToExtendedMaintenanceFlags", 700);
    });
    const Core::OperationReturn result = Read();
    ASSERT_TRUE(result.IsSuccess());
    // Flag 188 lies at byte 700 and is read as index 0; flag 199 lies at byte 711 and is read as
    // index 11. Index 12 would need byte 712, the first one past the reply.
    EXPECT_EQ("2", result.GetAttributeString(ATTR_NAME_NUM_DEVICES_IDENTIFYING));
    EXPECT_EQ("0,11", result.GetAttributeString(ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS));
}

TEST_F(LedRead, AFailedReadAnswersItsFailureAlone) {
    StartWithFlags(64, {1}, 600);
    // The first maintenance read is refused, so there is no data to decode. The result carries the
    // SCSI status and none of the LED attributes, not even a count of 0.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x17));
    const Core::OperationReturn result = Read();
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_SCSI_STATUS));
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_IDENTIFY_ORIGINAL_DURATION));
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_NUM_DEVICES_IDENTIFYING));
}

TEST_F(LedRead, UnavailableWhileAnActivationRuns) {
    Start();
    Operations::ReadDeviceLEDInfo read;
    const struct {
        const char* state;
        bool available;
    } cases[] = {{ATTR_VALUE_OFA_STATUS_FLUSHING, false},
                 {ATTR_VALUE_OFA_STATUS_UNKNOWN, false},
                 {ATTR_VALUE_OFA_STATUS_INITIATE_PENDING, true},
                 {ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING, true},
                 {ATTR_VALUE_OFA_STATUS_NOT_RUNNING, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The state is written straight onto the device object, since the filter goes by the
        // stored status; no activation runs on the simulator. Pending and delaying let the LED
        // read through, while an unknown state blocks it just like flushing.
        controller_->SetAttributeFromString(ATTR_NAME_OFA_STATUS, c.state);
        const Core::FilterReturn answer = read.pFilterImpl()->Apply(controller_);
        EXPECT_EQ(c.available, answer.IsAvailable());
        if (!c.available) {
            EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE, Reason(answer));
        }
    }
}

// ---- boot controller

class BootControllerRead : public OnRequestReads {
protected:
    // The boot table is static state, so it is cleared before each test and again after it; an
    // order left by one test would otherwise name the boot controller of the next.
    void SetUp() override {
        SystemRomBootTable::ResetState();
        Start();
    }
    void TearDown() override {
        Interface::SysMod::SetEVAccessSupportedForTest(false);
        SystemRomBootTable::ResetState();
        OnRequestReads::TearDown();
    }
    // The controller order: one record per (subsystem id, slot), most significant byte first.
    static void SetOrder(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& records) {
        // Bytes that no record covers stay 0xFF. The records are not checked against the buffer
        // size, so a test must pass no more than fit.
        std::vector<std::uint8_t> bytes(SystemRomBootTable::kControllerOrderBytes, 0xFF);
        int at = 0;
        for (const auto& [id, slot] : records) {
            // The id 17 with slot 3 becomes 00 00 00 11 03 00 00 00.
            bytes[at + 0] = static_cast<std::uint8_t>(id >> 24);
            bytes[at + 1] = static_cast<std::uint8_t>(id >> 16);
            bytes[at + 2] = static_cast<std::uint8_t>(id >> 8);
            bytes[at + 3] = static_cast<std::uint8_t>(id);
            bytes[at + 4] = slot;
            bytes[at + 5] = bytes[at + 6] = bytes[at + 7] = 0;
            at += SystemRomBootTable::kRecordBytes;
        }
        // at is now the number of bytes the records take up, not the size of the buffer.
        SystemRomBootTable::SetControllerOrder(bytes, at, true);
    }
    void Describe(Core::Device& controller, const char* slot, const char* subsystem,
                  const char* family = nullptr) {
        // The subsystem id is given as a decimal text, the form in which the read has to turn it
        // into the number held in the ROM record: 3221225472 is 0xC0000000.
        controller.SetAttributeFromString(ATTR_NAME_SLOT, slot);
        controller.SetAttributeFromString(ATTR_NAME_SUBSYSTEM_ID, subsystem);
        if (family) controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family);
    }
};

TEST_F(BootControllerRead, WithoutRomVariablesNoControllerIsAsked) {
    Describe(*controller_, "3", "3221225472");
    Operations::ReadArrayControllerBootableStatus read;
    const Core::FilterReturn answer = read.pFilterImpl()->Apply(controller_);
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_SUPPORTED, Reason(answer));
    EXPECT_FALSE(answer.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    // A device of another type is not applicable before the ROM is asked about.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              Reason(read.pFilterImpl()->Apply(root_)));
}

TEST_F(BootControllerRead, TheFirstRecordNamesTheBootController) {
    Interface::SysMod::SetEVAccessSupportedForTest(true);
    // The id 3221225472 does not fit a signed 32-bit number. A record has one byte for the slot,
    // so 300 is compared as 300 - 256 = 44. For the one firmware family a slot of two digits loses
    // its last, so 31 matches record slot 3, while a single 3 is kept. In the last row the id 17
    // matches but slot 4 is not 3, so both have to agree.
    const struct {
        const char* name;
        const char *slot, *subsystem, *family;
        std::uint32_t recordId;
        std::uint8_t recordSlot;
        bool boots;
    } cases[] = {
        {"id of 2^31 and more", "3", "3221225472", nullptr, 0xC0000000u, 3, true},
        {"slot 300 is byte 44", "300", "3221225472", nullptr, 0xC0000000u, 44, true},
        {"the family's extra digit", "31", "17", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER, 17,
         3, true},
        {"one digit of that family stays", "3", "17", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER,
         17, 3, true},
        {"other slot", "4", "17", nullptr, 17, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Describe(*controller_, c.slot, c.subsystem, c.family);
        // The order holds a single record here, so the outcome depends only on whether that record
        // matches the controller just described.
        SetOrder({{c.recordId, c.recordSlot}});
        Operations::ReadArrayControllerBootableStatus read;
        EXPECT_TRUE(read.pFilterImpl()->Apply(controller_).IsAvailable());
        ASSERT_TRUE(read.visit(Controller()).IsSuccess());
        EXPECT_EQ(
            c.boots ? ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE : ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE,
            controller_->GetAttributeString(ATTR_NAME_IS_BOOT_CONTROLLER));
    }
    // Only the first record counts: the controller of the second one does not boot.
    Start();
    Describe(*controller_, "5", "99");
    // The second record fits this controller in both id and slot, yet the answer is FALSE, because
    // 17 in slot 3 comes first.
    SetOrder({{17, 3}, {99, 5}});
    Operations::ReadArrayControllerBootableStatus read;
    ASSERT_TRUE(read.visit(Controller()).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE,
              controller_->GetAttributeString(ATTR_NAME_IS_BOOT_CONTROLLER));
}

TEST_F(BootControllerRead, ControllersTheRomCannotNameAreNotApplicable) {
    Interface::SysMod::SetEVAccessSupportedForTest(true);
    Operations::ReadArrayControllerBootableStatus read;
    // ROM access is switched on, so a refusal cannot come from missing support. Each row spoils
    // one thing: the slot, the subsystem id or the place outside a cabinet.
    const struct {
        const char* name;
        const char *slot, *subsystem;
        bool cabinet;
    } cases[] = {{"unknown slot", ATTR_VALUE_SLOT_UNKNOWN, "1", false},
                 {"no subsystem id", "3", nullptr, false},
                 {"in a cabinet", "3", "1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        controller_->SetAttributeFromString(ATTR_NAME_SLOT, c.slot);
        // With nullptr the attribute is left unset, which is the case under test; an empty text
        // would be a different one.
        if (c.subsystem) controller_->SetAttributeFromString(ATTR_NAME_SUBSYSTEM_ID, c.subsystem);
        if (c.cabinet) controller_->SetAttributeFromString(ATTR_NAME_CABINET, "1");
        const Core::FilterReturn answer = read.pFilterImpl()->Apply(controller_);
        EXPECT_FALSE(answer.IsAvailable());
        EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, Reason(answer));
    }
}

// ---- requery

class Requery : public OnRequestReads {
protected:
    void SetUp() override {
        Start(R"("drives": [{"at": "1I:1:1", "gb": 300, "index": 5}])");
        SetTrue(ATTR_NAME_REQUERY_COMMAND_SUPPORTED);
        // The drive object gets index 5 like the simulated drive and is handed to the controller
        // below. It needs that parent, since the filter refuses a drive without an adapter.
        drive_ = Core::DevicePtr(new Schema::PhysicalDrive(PhysicalAddress("ctl", 5), 5, 0, 0));
        controller_->ReceiveDevice(drive_);
    }
    std::map<std::uint32_t, std::uint32_t> Requeries() {
        std::map<std::uint32_t, std::uint32_t> asked;
        // The copy is taken inside the callback, so the caller can compare it after the access to
        // the simulator has ended. The key is the specifier that the request carried.
        OnController("ctl", [&](sim::Controller& c) { asked = c.requeries; });
        return asked;
    }

    Core::DevicePtr drive_;
};

TEST_F(Requery, TheControllerAsksForEveryDeviceADriveForItself) {
    Operations::RequeryPhysicalDevice requery;
    Mark();
    ASSERT_TRUE(requery.visit(Controller()).IsSuccess());
    // The specifier comes from this text and not from the index given to the drive's constructor;
    // without the attribute the drive would ask with FFFFFFFFh, as the controller does.
    drive_->SetAttributeFromString(ATTR_NAME_DEVICE_NUMBER, "5");
    ASSERT_TRUE(requery.visit(*drive_).IsSuccess());
    // Detail 1 with specifier FFFFFFFFh, then 5: 01 00 00 00 FF FF FF FF and 01 00 00 00 05 00 00
    // 00.
    EXPECT_EQ((std::map<std::uint32_t, std::uint32_t>{{5u, 1u}, {0xFFFFFFFFu, 1u}}), Requeries());
    // The map shows what the controller understood, the log what was sent: two 9Ah commands, each
    // a write of the 8 bytes traced above.
    const auto sent = machine_->Log().BmicSince(0x9A, mark_);
    ASSERT_EQ(2u, sent.size());
    for (const auto& r : sent) {
        EXPECT_TRUE(r.ChangesState()) << "a write";
        EXPECT_EQ(8u, r.length);
    }
}

TEST_F(Requery, DeviceNumberTexts) {
    // Leading digits count and the rest is dropped, so "12x" asks for 12. A text without digits
    // gives 0, which is a device number like another, while a missing attribute gives the
    // specifier for every device.
    const struct {
        const char* text;
        std::uint32_t specifier;
    } cases[] = {{"12x", 12}, {"abc", 0}, {nullptr, 0xFFFFFFFFu}};
    Operations::RequeryPhysicalDevice requery;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "none");
        // The record is emptied for each case, so the comparison below sees one entry and would
        // also catch a request that was sent with a second specifier.
        OnController("ctl", [](sim::Controller& ctl) { ctl.requeries.clear(); });
        // The attribute is removed first, so the nullptr case really runs without one and does not
        // find the text of the case before.
        drive_->RemoveAttribute(ATTR_NAME_DEVICE_NUMBER);
        if (c.text) drive_->SetAttributeFromString(ATTR_NAME_DEVICE_NUMBER, c.text);
        ASSERT_TRUE(requery.visit(*drive_).IsSuccess());
        EXPECT_EQ((std::map<std::uint32_t, std::uint32_t>{{c.specifier, 1u}}), Requeries());
    }
}

TEST_F(Requery, ARefusedRequeryIsTheResult) {
    // The refusal comes back as the operation's own result, with the SCSI status in it, and is not
    // turned into a success.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x9A));
    Operations::RequeryPhysicalDevice requery;
    const Core::OperationReturn result = requery.visit(Controller());
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_SCSI_STATUS));
}

TEST_F(Requery, FilterReasons) {
    Operations::RequeryPhysicalDevice requery;
    EXPECT_TRUE(requery.pFilterImpl()->Apply(drive_).IsAvailable());
    // A pending activation blocks (the command is a change), and the support flag is not asked.
    controller_->SetAttributeFromString(ATTR_NAME_OFA_STATUS,
                                        ATTR_VALUE_OFA_STATUS_INITIATE_PENDING);
    // Now two causes hold at once, a pending activation and no support flag, and the activation is
    // the one reported. Once its status is removed, the missing flag shows as the reason.
    controller_->RemoveAttribute(ATTR_NAME_REQUERY_COMMAND_SUPPORTED);
    Core::FilterReturn answer = requery.pFilterImpl()->Apply(drive_);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE, Reason(answer));
    controller_->RemoveAttribute(ATTR_NAME_OFA_STATUS);
    answer = requery.pFilterImpl()->Apply(drive_);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED, Reason(answer));

    // Below a host bus adapter, and with no adapter at all.
    const Core::DevicePtr hba(new Schema::HostBusAdapter(AdapterAddress("ctl")));
    // This adapter uses the address of the same simulated ctl. The difference lies in the type of
    // the parent device, and the drive below it is refused as unsupported.
    root_->ReceiveDevice(hba);
    const Core::DevicePtr hbaDrive(new Schema::PhysicalDrive(PhysicalAddress("ctl", 6), 6, 0, 0));
    hba->ReceiveDevice(hbaDrive);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED,
              Reason(requery.pFilterImpl()->Apply(hbaDrive)));
    // This drive is never handed to a parent, so there is no adapter to look at; the filter has to
    // answer with a refusal all the same.
    const Core::DevicePtr orphan(new Schema::PhysicalDrive(PhysicalAddress("ctl", 7), 7, 0, 0));
    answer = requery.pFilterImpl()->Apply(orphan);
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED, Reason(answer));
}

}  // namespace
