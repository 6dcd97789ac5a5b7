/*
 * Counts a controller's connector PHYs from its subsystem information reply, then sends one
 * pass-through request per PHY and publishes the returned counters under names ending in the PHY
 * number. The steps in visit depend on their order: the count bounds the request loop, so no PHY
 * is asked before the first reply has arrived successfully. One result object gathers the
 * attributes and the status of the whole run. The filter decides separately which devices the
 * operation applies to.
 */
#include "STORAGEMOD/operations/src/diagnostics/ReadLinkErrors.h"

#include <bit>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/PrivateSCSICommand.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "VELDMOD/core/src/Filter.h"
#include "platform/src/ScsiCodes.h"

namespace Operations {

using namespace ControllerDiagnosticKeys;

namespace {

// The link-error request's buffer: the CSMI header, then the PHY's record.
constexpr std::uint32_t kLinkHeaderLength = 28;
constexpr std::uint32_t kLinkTimeoutSeconds = 60;
constexpr std::uint32_t kLinkDataLength = 20;
// Offsets from the start of the 48-byte buffer. The return code lies inside the 28-byte header.
// The record behind it opens with the PHY number, and its four counters sit at 32, 36, 40 and 44,
// ending exactly at 28 + 20 = 48.
constexpr std::size_t kLinkReturnCodeAt = 20;
constexpr std::size_t kLinkPhyAt = 28;
constexpr std::size_t kLinkCountersAt = 32;

// The counters in the order of the record, as the attribute name's stem.
constexpr const char* kLinkCounterNames[] = {
    "INVALID_DWORD_COUNT_PHY_", "RUNNING_DISPARITY_ERROR_COUNT_PHY_",
    "LOSS_OF_DWORD_SYNC_COUNT_PHY_", "PHY_RESET_PROBLEM_COUNT_PHY_"};

// Set bits of the sixteen connector PHY maps of a subsystem information reply.
std::uint32_t CountConnectorPhys(const std::uint8_t* reply, std::uint64_t size) {
    const auto& internal =
        StructureCatalogue::CatalogueField<"SUBSYSTEM_PARAMETERS", "internalPortInfo">();
    const auto& external =
        StructureCatalogue::CatalogueField<"SUBSYSTEM_PARAMETERS", "externalPortInfo">();
    const auto& map =
        StructureCatalogue::CatalogueField<"PHYSICAL_PORT_INFO", "qwControllerPhyMap">();
    constexpr std::uint64_t kEntrySize = 12;
    std::uint32_t count = 0;
    // Each pass takes entry i of both tables, so eight passes cover the sixteen maps. Entries are
    // 12 bytes apart, so entry 2 starts 24 bytes into its table. The bit counts are summed: maps
    // of 0x0F and 0xF0 add up to 8.
    for (std::uint64_t i = 0; i < 8; ++i) {
        for (const auto* table : {&internal, &external}) {
            const StructureCatalogue::FieldPlace place = table->Element(i, kEntrySize).Within(map);
            count += static_cast<std::uint32_t>(
                std::popcount(StructureCatalogue::ReadField({reply, size}, place)));
        }
    }
    return count;
}

class ReadLinkErrorsFilter : public Core::Filter {
public:
    // A null device gets the default answer. The type is tested before the status filter runs, so
    // that filter is applied only to array controllers and its answer is passed on unchanged.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        if (!device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            answer.SetUnavailableComment(
                "The operation can only be registered to array controllers.");
            return answer;
        }
        return FilterOFAStatus(0).Apply(device);
    }
};

}  // namespace

ReadLinkErrors::ReadLinkErrors() : Core::DeviceOperation(0) {}
ReadLinkErrors::~ReadLinkErrors() = default;

Common::shared_ptr<Core::Filter> ReadLinkErrors::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadLinkErrorsFilter());
}

Core::OperationReturn ReadLinkErrors::visit(Schema::ArrayController& controller) {
    using namespace Interface::SysMod::Command;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SenseControllerCommand<SenseSubsystemInformationTrait> subsystem;
    ExecuteAndReport(subsystem, &controller, result);
    if (!result.IsSuccess()) return result;

    // The PHY count travels as a byte.
    const auto count = static_cast<std::uint8_t>(
        CountConnectorPhys(subsystem.GetBytes(), subsystem.GetBufferSize()));
    result.SetAttribute(ATTR_NAME_PHY_COUNT, Core::AttributeValue(count));

    // The command block is the same for every PHY, so it is built once; the PHY number travels in
    // the buffer. The control code 0x16 ends up in byte 5, and the length 48 in bytes 7 and 8 as
    // 0x00 0x30.
    std::uint8_t cdb[16] = {};
    cdb[0] = Platform::Scsi::kBmicWrite;
    Common::PutBe32({cdb, 16}, 2, kLinkErrorsControlCode);
    cdb[6] = Platform::Scsi::kBmicWrap;
    Common::PutBe16({cdb, 16}, 7, static_cast<std::uint16_t>(kLinkErrorsBufferSize));
    for (std::uint32_t phy = 0; phy < count; ++phy) {
        // The same buffer carries the request out and the reply back. Declaring it inside the loop
        // makes each PHY start from zeros, not from the previous reply.
        std::uint8_t buffer[kLinkErrorsBufferSize] = {};
        const std::span<std::uint8_t> bytes(buffer, kLinkErrorsBufferSize);
        Common::PutLe32(bytes, 0, kLinkHeaderLength);
        Common::PutLe32(bytes, 12, kLinkTimeoutSeconds);
        Common::PutLe32(bytes, 16, kLinkErrorsControlCode);
        Common::PutLe32(bytes, 24, kLinkDataLength);
        buffer[kLinkPhyAt] = static_cast<std::uint8_t>(phy);

        SCSIRequest request;
        request.direction = kDirectionBoth;
        request.timeout = kLinkTimeoutSeconds;
        request.cdb = cdb;
        request.cdbLength = sizeof cdb;
        request.buffer = buffer;
        request.length = kLinkErrorsBufferSize;
        PassThrough::PrivateSCSICommand command(request, true);
        const bool sent = command.Execute(controller);
        // A request can be delivered and still be refused, hence the second test. The return code
        // starts out as zero, so it means something only after Execute has succeeded. Nothing
        // later in the loop restores the success status.
        if (!sent || Common::GetLe32(bytes, kLinkReturnCodeAt) != 0) {
            result.SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE);
            continue;
        }
        const std::string number = std::to_string(phy);
        // For PHY 3, k = 2 reads the value at offset 40 and publishes it as
        // LOSS_OF_DWORD_SYNC_COUNT_PHY_3. The name table must therefore keep the record's order.
        for (std::size_t k = 0; k < std::size(kLinkCounterNames); ++k)
            result.SetAttribute(
                kLinkCounterNames[k] + number,
                Core::AttributeValue(Common::GetLe32(bytes, kLinkCountersAt + 4 * k)));
    }
    return result;
}

}  // namespace Operations
