// The diagnostic reads' command instances, per-drive arrays and extended-map filter: which place
// of a member each array reads for a controller or a structure layout, what it clears, how a read
// agrees its transfer size, and the halves swap of board identifiers.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticCommandTraits.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using namespace Operations::DiagnosticReads;

// A BMIC transport with maxima and a per-opcode transfer size; it records what it is asked.
class TraitTransport : public BMICDevice {
public:
    TraitTransport(std::uint16_t logical, std::uint16_t physical)
        : logical_(logical), physical_(physical) {}
    std::uint16_t GetMaxLogicalDrives() const override { return logical_; }
    std::uint16_t GetMaxPhysicalDrives() const override { return physical_; }
    bool SendBmic(BmicCommand& command) override {
        sent.push_back(*command.GetRequest());
        return true;
    }
    std::uint32_t GetTransferSize(const std::uint8_t& opcode) override {
        const auto it = sizes.find(opcode);
        return it == sizes.end() ? 0 : it->second;
    }
    void SetTransferSize(const std::uint8_t& opcode, const std::uint32_t& size) override {
        sizes[opcode] = size;
    }

    std::map<std::uint8_t, std::uint32_t> sizes;
    std::vector<Interface::SysMod::Command::BMICRequest> sent;

private:
    std::uint16_t logical_, physical_;
};

template <class S>
Common::copy_ptr<S> ZeroStructure() {
    return Common::copy_ptr<S>(std::uint64_t{sizeof(S)});
}
void PutLe(std::uint8_t* bytes, std::uint64_t size, std::uint64_t at, unsigned width,
           std::uint64_t value) {
    for (unsigned i = 0; i < width && at + i < size; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(DiagnosticCommandTraits, ArraysChooseTheirPlaceFromTheControllerOrTheStructure) {
    // Surface status: fixed length at 0x596, logical count at 0x592, physical count at 0x594.
    struct Case {
        const char* what;
        std::uint16_t maxLogical, maxPhysical;
        std::uint32_t fixedLength;
        std::uint64_t location, size, capacity;
        unsigned width, indirect;
    };
    const auto surface = [](std::uint32_t fixed) {
        auto s = ZeroStructure<_SURFACE_STATUS>();
        PutLe(s.Bytes(), s.ByteSize(), 0x592, 2, 40);
        PutLe(s.Bytes(), s.ByteSize(), 0x594, 2, 300);
        PutLe(s.Bytes(), s.ByteSize(), 0x596, 4, fixed);
        for (const std::uint64_t field : {0x57E, 0x586, 0x58A, 0x59A, 0x59E})
            PutLe(s.Bytes(), s.ByteSize(), field, 4, 0x1000);
        return s;
    };
    const Case cases[] = {
        {"inconsistent block, fixed length 0x586: legacy", 64, 512, 0x586, 0x4EE, 128, 32, 4, 0},
        {"inconsistent block, 0x587: extended 8-byte", 64, 512, 0x587, 0x586, 320, 40, 8, 4},
        {"controller resets, 0x57E: legacy", 64, 512, 0x57E, 0x20E, 64, 32, 2, 0},
        {"controller resets, 0x57F: extended", 64, 512, 0x57F, 0x57E, 80, 40, 2, 4},
        {"volume parity, 0x59A: none", 64, 512, 0x59A, 0, 0, 0, 4, 0},
        {"volume parity, 0x59B: extended", 64, 512, 0x59B, 0x59A, 160, 40, 4, 4},
        {"drive parity, 0x59E: none", 64, 512, 0x59E, 0, 0, 0, 4, 0},
        {"drive parity, 0x59F: extended per physical drive", 64, 512, 0x59F, 0x59E, 1200, 300, 4,
         4},
        {"current block, 0x58A: the 128-drive copy", 64, 512, 0x58A, 0x2CE, 512, 128, 4, 0},
        {"current block, 0x58B: extended 8-byte", 64, 512, 0x58B, 0x58A, 2400, 300, 8, 4},
    };
    const TraitTransport controller(64, 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = surface(c.fixedLength);
        const InconsistentBlockArray inconsistent(controller, s);
        const ControllerResetsArray resets(controller, s);
        const VolumeParityRepairedArray volume(controller, s);
        const DriveParityRepairedArray drive(controller, s);
        const CurrentBlockArray current(controller, s);
        using ArrayBase = DriveArrayTemplateBase<_SURFACE_STATUS>;
        const ArrayBase* const byName[] = {&inconsistent, &resets, &volume, &drive, &current};
        const char* const names[] = {"inconsistent", "controller", "volume", "drive", "current"};
        const ArrayBase* picked = nullptr;
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (std::string(c.what).starts_with(names[i])) picked = byName[i];
        ASSERT_NE(nullptr, picked);
        const ArrayBase& array = *picked;
        EXPECT_EQ(c.location, array.GetLocation());
        EXPECT_EQ(c.size, array.GetSize());
        EXPECT_EQ(c.capacity, array.Capacity());
        if (c.capacity != 0) {
            EXPECT_EQ(c.width, array.EntryWidth());
        }
        EXPECT_EQ(c.indirect, array.GetIndirectWidth());
    }
}

TEST(DiagnosticCommandTraits, ControllerMaximaChooseTheLegacyOrTheExtendedArray) {
    // Transformation capability: 32 bytes at 8 up to 32 logical drives, whatever the offset field
    // holds; beyond, max LD bytes from the offset stored at 40.
    auto expansion = ZeroStructure<_SENSE_EXPANSION_ABILITY>();
    PutLe(expansion.Bytes(), expansion.ByteSize(), 40, 2, 0x100);
    expansion.Bytes()[8] = 0x11;
    expansion.Bytes()[0x100] = 0x22;
    expansion.Bytes()[0x100 + 63] = 0x33;
    {
        const TransformationCapabilityArray array(TraitTransport(32, 128), expansion);
        EXPECT_EQ(32u, array.Capacity());
        EXPECT_EQ(0x11u, array.Entry(0).value_or(0));
    }
    {
        TraitTransport controller(64, 128);
        TransformationCapabilityArray array(controller, expansion);
        EXPECT_EQ(64u, array.Capacity());
        EXPECT_EQ(0x22u, array.Entry(0).value_or(0));
        EXPECT_EQ(0x33u, array.Entry(63).value_or(0));
        // Written back, the legacy 32 bytes are cleared.
        array.ClearStructureMaps(expansion.Bytes(), expansion.ByteSize());
        EXPECT_EQ(0, expansion.Bytes()[8]);
    }
    // Maintenance flags: the first max-PD bytes at 8 up to 128 drives, then the extended array.
    auto maintenance = ZeroStructure<_MAINTENANCE_OPERATION>();
    PutLe(maintenance.Bytes(), maintenance.ByteSize(), 264, 2, 300);
    maintenance.Bytes()[8 + 99] = 1;
    maintenance.Bytes()[300 + 199] = 2;
    EXPECT_EQ(100u, MaintenanceFlagsArray(TraitTransport(32, 100), maintenance).Capacity());
    EXPECT_EQ(1u, MaintenanceFlagsArray(TraitTransport(32, 100), maintenance).Entry(99).value());
    EXPECT_EQ(128u, MaintenanceFlagsArray(TraitTransport(32, 128), maintenance).Capacity());
    const MaintenanceFlagsArray extended(TraitTransport(32, 200), maintenance);
    EXPECT_EQ(200u, extended.Capacity());
    EXPECT_EQ(2u, extended.Entry(199).value());
    // An extended offset that puts the array past the reply reads nothing.
    PutLe(maintenance.Bytes(), maintenance.ByteSize(), 264, 2, 400);
    const MaintenanceFlagsArray outside(TraitTransport(32, 200), maintenance);
    EXPECT_FALSE(outside.IsRead());
    EXPECT_FALSE(outside.Entry(0).has_value());
}

TEST(DiagnosticCommandTraits, IdentifyControllerMapsGrowBeyond128Drives) {
    auto identify = ZeroStructure<_IDENTIFY_CONTROLLER>();
    PutLe(identify.Bytes(), identify.ByteSize(), 0xEE, 2, 0x300);
    PutLe(identify.Bytes(), identify.ByteSize(), 0xA4, 2, 0x320);
    identify.Bytes()[0x300 + 31] = 0x80;  // drive 255 zoned in
    identify.Bytes()[0x46] = 0x01;        // drive 0 external (big map)
    EXPECT_EQ(0u, ZonedInDriveMap(TraitTransport(32, 128), identify).GetSize());
    const ZonedInDriveMap zoned(TraitTransport(32, 256), identify);
    EXPECT_EQ(32u, zoned.GetSize());
    EXPECT_EQ(256u, zoned.BitCapacity());
    EXPECT_TRUE(zoned.IsBitSet(255));
    const ExternalDriveMap legacy(TraitTransport(32, 128), identify);
    EXPECT_EQ(16u, legacy.GetSize());
    EXPECT_TRUE(legacy.IsBitSet(0));
    EXPECT_EQ(32u, ExternalDriveMap(TraitTransport(32, 256), identify).GetSize());
    EXPECT_EQ(16u, NonDiskMap(TraitTransport(32, 128), identify).GetSize());
}

TEST(DiagnosticCommandTraits, CommandsAddressTheirDriveAndAgreeTheirTransferSize) {
    TraitTransport controller(32, 128);
    IdentifyPhysicalDriveCommand identify(std::uint16_t{0x0102}, 0);
    identify.Execute(controller);
    ASSERT_EQ(1u, controller.sent.size());
    EXPECT_EQ(0x15, controller.sent[0].opcode);
    EXPECT_EQ(0x02000000u, controller.sent[0].parameter);
    EXPECT_EQ(0x01, controller.sent[0].unit >> 8);
    EXPECT_EQ(3072u, controller.sent[0].length);

    // A transport that knows no size is told the trait's; one that knows 2048 gets it.
    GantrelLocalNVRAMCommand first;
    first.Execute(controller);
    EXPECT_EQ(1024u, controller.sizes[0x43]);
    EXPECT_EQ(1024u, controller.sent.back().length);
    controller.sizes[0x43] = 2048;
    GantrelLocalNVRAMCommand second;
    second.Execute(controller);
    EXPECT_EQ(2048u, controller.sent.back().length);
    EXPECT_EQ(2048u, second.GetBufferSize());
    MirtokLocalNVRAMCommand mirtok;
    controller.sizes.erase(0x43);
    mirtok.Execute(controller);
    EXPECT_EQ(8192u, controller.sent.back().length);

    // The validation read always asks sub-command 1.
    OFAValidateCommand validate(7);
    validate.Execute(controller);
    EXPECT_EQ(0xD4, controller.sent.back().opcode);
    EXPECT_EQ(1u, controller.sent.back().parameter);
    EXPECT_EQ(16u, controller.sent.back().length);
}

TEST(DiagnosticCommandTraits, ExtendedMapFilterFindsTheControllerAtOrBelowTheDevice) {
    const auto root = Schema::ModRoot::Create();
    auto* controller = new Schema::ArrayController("/dev/sim/c0", 32, 256, "c0");
    const Common::shared_ptr<Core::Device> handle(controller);
    root->ReceiveDevice(handle);
    Operations::FilterExtendedDrivemapController filter;
    const char* reason = "ATTR_VALUE_UNAVAILABLE_REASON_EXTENDED_DRIVEMAP_NOT_SUPPORTED";
    EXPECT_FALSE(filter.Apply(handle).IsAvailable());
    EXPECT_EQ(reason, filter.Apply(handle).GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    Schema::ArrayController::RaidCapabilities values = controller->GetRaidCapabilities();
    values.extendedDriveMaps = true;
    controller->SetRaidCapabilities(values);
    EXPECT_TRUE(filter.Apply(handle).IsAvailable());
    EXPECT_TRUE(filter.Apply(root).IsAvailable()) << "found below the root";
    EXPECT_FALSE(filter.Apply(Common::shared_ptr<Core::Device>()).IsAvailable());
}

TEST(DiagnosticCommandTraits, SwapHalfWordsExchangesTheHalves) {
    EXPECT_EQ(0xBBBBAAAAu, Operations::ReadDeviceDiagnosticInfo::SwapHalfWords(0xAAAABBBBu));
    EXPECT_EQ(0x56781234u, Operations::ReadDeviceDiagnosticInfo::SwapHalfWords(0x12345678u));
}

}  // namespace
