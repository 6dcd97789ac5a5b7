#include "SYSMOD/core/src/routing/CommandRouting.h"

#include <algorithm>
#include <cstring>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandTraces.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"
#include "SYSMOD/core/src/text/TextUtilities.h"
#include "SYSMOD/core/src/transfer/AtaTransfer.h"
#include "SYSMOD/core/src/transfer/LogicalIoTransfer.h"
#include "SYSMOD/core/src/transfer/NvmeTransfer.h"
#include "platform/src/ScsiCodes.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod::Command {

using DeviceAddress::Fields;
using Discovery::NodeHandle;

namespace {

using Platform::Scsi::kBmicRead;
using Platform::Scsi::kBmicWrite;
using Platform::Scsi::kStatusCheckCondition;
// The node kind of every BMIC request, made once: the text is too long for a string's own
// storage, so a literal passed as the handler's string would be allocated per command.
const std::string& ArrayControllerKind() {
    static const std::string* kind = new std::string("ARRAY_CONTROLLER");
    return *kind;
}

using DeviceAddress::Begins;

// The fields a route reads of an address split once (DeviceAddress::Parsed::kRouteFields), read
// as a route reads Fields.
struct SplitFields {
    const DeviceAddress::Parsed& address;
    const std::string& operator[](std::size_t index) const { return address.RouteField(index); }
};

// Field 20's code, which a split address holds read already.
std::uint16_t RouteProtocol(const Fields& fields) {
    return ProtocolOf(fields);
}
std::uint16_t RouteProtocol(const SplitFields& fields) {
    return fields.address.Protocol();
}

// Opens the address's node read-write for the route and closes it afterwards.
template <class Request, class Route>
bool Routed(const DeviceAddress::Parsed& address, Request& request, Route route) {
    Discovery::ScopedNode node(address, false);
    return route(node.Get(), SplitFields{address}, request);
}

// A controller that rejected the packet (invalid command, protocol or hardware error, aborted,
// ...) did not carry the command, whatever the I/O control said.
bool RejectedByController(std::uint16_t commandStatus) {
    return commandStatus >= Platform::Layout::kCissStatusInvalid;
}

void BuildBmicCdb(const BMICRequest& request, std::uint8_t* cdb) {
    const std::uint32_t transfer = request.blockCount != 0 ? request.blockCount : request.length;
    cdb[0] = request.direction == kDirectionIn ? kBmicRead : kBmicWrite;
    cdb[1] = request.UnitByte();
    Common::PutBe32({cdb, 10}, 2, request.parameter);
    cdb[6] = request.opcode;
    Common::PutBe16({cdb, 10}, 7, static_cast<std::uint16_t>(transfer));
    cdb[9] = request.IndexByte();
}

// What a route reads of the address besides its fields: the protocol code and, for a "CISS:"
// target, its LUN bytes. An address split once (DeviceAddress::Parsed) holds both read already.
struct RouteInputs {
    std::uint16_t protocol = 0;
    const std::uint8_t* cissLun = nullptr;
};

RouteInputs InputsOf(const Fields& fields) {
    return {ProtocolOf(fields), nullptr};
}

RouteInputs InputsOf(const DeviceAddress::Parsed& address) {
    const bool ciss = DeviceAddress::HasPrefix(address.RouteField(DeviceAddress::kTarget), "CISS:");
    return {address.Protocol(), ciss ? address.TargetId().data() : nullptr};
}

template <class FieldSource>
bool BmicRoute(const NodeHandle& node, const FieldSource& fields, BMICRequest& request,
               const RouteInputs& inputs) {
    TraceBmic(request);
    std::uint8_t cdb[10];
    BuildBmicCdb(request, cdb);
    const std::uint16_t protocol = inputs.protocol;
    const std::string& address = fields[DeviceAddress::kTarget];
    std::uint32_t lowLevelStatus = 0;
    request.commandStatus = 0;
    request.scsiStatus = 0;
    bool ok =
        HandleScsiRequest(lowLevelStatus, node, protocol, address, address, ArrayControllerKind(),
                          request.direction, cdb, sizeof cdb, request.buffer, request.length,
                          request.timeout, request.sense, request.senseLength, request.scsiStatus,
                          &request.commandStatus, request.secret, inputs.cissLun);
    if (ok && RejectedByController(request.commandStatus)) ok = false;
    // Only the CISS path reports a controller command status to the caller.
    if (protocol != DeviceAddress::kProtocolCiss) request.commandStatus = 0;
    request.lowLevelStatus = lowLevelStatus;
    TraceBmicStatus(ok, request);
    return ok;
}

template <class FieldSource>
bool ScsiRoute(const NodeHandle& node, const FieldSource& fields, SCSIRequest& request,
               const RouteInputs& inputs) {
    TraceScsi(request);
    const std::uint16_t protocol = inputs.protocol;
    const std::string& address = fields[DeviceAddress::kTarget];
    const std::string& parent = fields[DeviceAddress::kParentTarget];
    if (Common::DebugLog::IsActive()) {
        Common::DebugLog::Printf(kTraceCategoryScsi, "Protocol (%s) Address: %s",
                                 ProtocolName(protocol), address.c_str());
        if (parent != address)
            Common::DebugLog::Printf(kTraceCategoryScsi, "Parent Protocol Address: %s",
                                     parent.c_str());
    }
    std::uint32_t lowLevelStatus = 0;
    request.commandStatus = 0;
    request.scsiStatus = 0;
    bool ok = HandleScsiRequest(lowLevelStatus, node, protocol, address, parent,
                                fields[DeviceAddress::kNodeKind], request.direction, request.cdb,
                                request.cdbLength, request.buffer, request.length, request.timeout,
                                request.sense, request.senseLength, request.scsiStatus,
                                &request.commandStatus, request.secret, inputs.cissLun);
    if (ok && RejectedByController(request.commandStatus)) ok = false;
    request.lowLevelStatus = lowLevelStatus;
    TraceScsiStatus(ok, request);
    return ok;
}

// An ATA command in ATA PASS-THROUGH (16): through the routing's SCSI path (a controller or
// CSMI device) or, for an operating-system disk on a SCSI bus, the SCSI pass-through.
template <class FieldSource>
bool SendAtaOverScsi(const NodeHandle& node, const FieldSource& fields, ATARequest& request,
                     bool osDisk, const RouteInputs& inputs) {
    std::uint8_t cdb[kSatCdbLength];
    BuildSatCdb(request, cdb, sizeof cdb);
    std::uint8_t sense[kSatSenseSize] = {};
    SCSIRequest scsi;
    scsi.direction = request.direction;
    scsi.timeout = request.timeout;
    scsi.cdb = cdb;
    scsi.cdbLength = kSatCdbLength;
    scsi.buffer = request.buffer;
    scsi.length = request.length;
    scsi.sense = sense;
    scsi.senseLength = sizeof sense;

    bool ok = false;
    if (osDisk) {
        ok = HandleScsiRequest(scsi.lowLevelStatus, node, DeviceAddress::kProtocolScsi,
                               fields[DeviceAddress::kTarget], fields[DeviceAddress::kParentTarget],
                               fields[DeviceAddress::kNodeKind], scsi.direction, cdb, kSatCdbLength,
                               scsi.buffer, scsi.length, scsi.timeout, sense, scsi.senseLength,
                               scsi.scsiStatus, nullptr);
    } else {
        ok = ScsiRoute(node, fields, scsi, inputs);
    }
    request.lowLevelStatus = scsi.lowLevelStatus;
    request.scsiStatus = scsi.scsiStatus;
    // The SCSI path lowered its length to the data bytes that moved.
    if (request.direction == kDirectionIn) request.length = std::min(scsi.length, request.length);
    const std::uint32_t received = std::min<std::uint32_t>(scsi.senseLength, sizeof sense);
    if (request.outputBuffer && request.outputLength) {
        std::memcpy(request.outputBuffer, sense,
                    std::min<std::uint32_t>(request.outputLength, sizeof sense));
    }
    DecodeAtaReturnRegisters(sense, received, request);

    if (osDisk) {
        // The check-condition bit makes a drive that completed the command answer CHECK CONDITION
        // with its registers; that is success when the registers show no error.
        if (ok) return true;
        const bool delivered = Discovery::IsValid(node) && scsi.lowLevelStatus == 0;
        return delivered && scsi.scsiStatus == kStatusCheckCondition &&
               AtaSenseShowsNoError(sense, received);
    }
    return ok && scsi.scsiStatus != 0 && AtaSenseShowsNoError(sense, received);
}

}  // namespace

std::uint16_t ProtocolOf(const Fields& fields) {
    std::uint16_t protocol = 0;
    Common::ParseUInt16(protocol, fields[DeviceAddress::kProtocol]);
    return protocol;
}

const char* ProtocolName(std::uint16_t protocol) {
    switch (protocol) {
        case DeviceAddress::kProtocolCiss:
            return "CISS";
        case DeviceAddress::kProtocolCissPqi:
            return "CISS_PQI";
        case DeviceAddress::kProtocolSis:
            return "SIS";
        case DeviceAddress::kProtocolCsmi:
            return "CSMI";
        case DeviceAddress::kProtocolCsmiPqi:
            return "CSMI_PQI";
        case DeviceAddress::kProtocolScsi:
            return "SCSI";
        case 7:
            return "HV_CISS";
        case 8:
            return "HV_PQI";
        default:
            return "Unknown";
    }
}

bool RouteBmic(const NodeHandle& node, const Fields& fields, BMICRequest& request) {
    return BmicRoute(node, fields, request, InputsOf(fields));
}

bool RouteScsi(const NodeHandle& node, const Fields& fields, SCSIRequest& request) {
    return ScsiRoute(node, fields, request, InputsOf(fields));
}

namespace {

template <class FieldSource>
bool AtaRoute(const NodeHandle& node, const FieldSource& fields, ATARequest& request,
              const RouteInputs& inputs) {
    const std::string& target = fields[DeviceAddress::kTarget];
    if (target.empty()) {
        const std::string& bus = fields[DeviceAddress::kBusType];
        if (bus == "SCSI" || bus == "SCSIPT")
            return SendAtaOverScsi(node, fields, request, true, inputs);
        std::memset(request.returnRegisters, 0, sizeof request.returnRegisters);
        request.senseResponseCode = 0;
        request.scsiStatus = 0;
        return HandleAtaRequest(request.lowLevelStatus, node, request.direction,
                                request.previousTaskFile, request.currentTaskFile, request.buffer,
                                request.length, request.timeout, request.outputBuffer,
                                request.outputLength, request.returnRegisters);
    }
    if (Begins(target, "CISS") || Begins(target, "CSMI"))
        return SendAtaOverScsi(node, fields, request, false, inputs);
    return false;
}

// The routes of a split address, with what its split read already.
template <class Request, class Route>
bool RoutedSplit(const DeviceAddress::Parsed& address, Request& request, Route route) {
    Discovery::ScopedNode node(address, false);
    return route(node.Get(), SplitFields{address}, request, InputsOf(address));
}

}  // namespace

bool RouteAta(const NodeHandle& node, const Fields& fields, ATARequest& request) {
    return AtaRoute(node, fields, request, InputsOf(fields));
}

namespace {

template <class FieldSource>
bool CsmiRoute(const NodeHandle& node, const FieldSource& fields, CSMIRequest& request) {
    const std::string& target = fields[DeviceAddress::kTarget];
    if (target.empty() || !Begins(target, "CSMI")) return false;
    const std::string rest = target.size() > 5 ? target.substr(5) : std::string();
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return false;
    std::uint8_t address[9] = {};
    address[0] = Common::ParseUInt8Value(rest.substr(0, colon));
    HexStringToBytes(rest.substr(colon + 1), address + 1, 8);
    CsmiIoctlContext context(false);
    return CsmiSetBackgroundActivity(context, node, address, request.pause);
}

template <class FieldSource>
bool SmpRoute(const NodeHandle& node, const FieldSource& fields, SMPRequest& request) {
    std::uint32_t lowLevelStatus = 0;
    const bool ok = HandleSmpRequest(
        lowLevelStatus, node, RouteProtocol(fields), fields[DeviceAddress::kTarget],
        fields[DeviceAddress::kParentTarget], fields[DeviceAddress::kNodeKind],
        request.phyIdentifier, request.portIdentifier, request.destinationSasAddress,
        request.frameType, request.function, request.allocatedResponseLength, request.requestLength,
        // The pass-through's request length counts the 4-byte frame header too.
        request.additionalRequest, request.additionalRequestLength + 4, request.functionResult,
        request.responseLength, request.response, request.responseCapacity);
    request.lowLevelStatus = lowLevelStatus;
    return ok;
}

template <class FieldSource>
bool LogicalIoRoute(const NodeHandle& node, const FieldSource& fields, LogicalIORequest& request) {
    std::uint32_t lowLevelStatus = 0;
    const bool ok = SendLogicalIOCommand(
        lowLevelStatus, node, RouteProtocol(fields), fields[DeviceAddress::kTarget],
        fields[DeviceAddress::kParentTarget], request.direction, request.lba, request.buffer,
        request.length, request.blockSize);
    request.status = lowLevelStatus;
    return ok;
}

bool NvmeRoute(const NodeHandle& node, const SplitFields& fields, NVMERequest& request) {
    std::uint32_t lowLevelStatus = 0;
    const bool ok =
        HandleNvmeRequest(lowLevelStatus, node, request.direction, request.command, request.queueId,
                          request.buffer, request.length, request.timeout, request.status);
    request.lowLevelStatus = lowLevelStatus;
    if (!ok) {
        Common::DebugLog::Printf(Common::DebugLog::CategoryNvmeDriver,
                                 "SendNVMECommandEx failed for SPID_Driver_ID \"%s\" version "
                                 "\"%s\", device file \"%s\", slot \"%s\"",
                                 fields.address.Field(DeviceAddress::kDriverService).c_str(),
                                 fields.address.Field(DeviceAddress::kDriverVersion).c_str(),
                                 fields[DeviceAddress::kNodePath].c_str(),
                                 fields.address.Field(DeviceAddress::kSlot).c_str());
    }
    return ok;
}

bool RescanRoute(const NodeHandle& node, const SplitFields& fields, const bool&) {
    std::uint32_t lowLevelStatus = 0;
    return RescanBus(lowLevelStatus, node, RouteProtocol(fields));
}

}  // namespace

bool RouteCsmi(const NodeHandle& node, const Fields& fields, CSMIRequest& request) {
    return CsmiRoute(node, fields, request);
}

bool RouteSmp(const NodeHandle& node, const Fields& fields, SMPRequest& request) {
    return SmpRoute(node, fields, request);
}

bool RouteLogicalIO(const NodeHandle& node, const Fields& fields, LogicalIORequest& request) {
    return LogicalIoRoute(node, fields, request);
}

bool SendBmic(const DeviceAddress::Parsed& address, BMICRequest& request) {
    return RoutedSplit(address, request, BmicRoute<SplitFields>);
}
bool SendBmic(const std::string& address, BMICRequest& request) {
    return SendBmic(DeviceAddress::Parsed(address), request);
}

bool SendScsi(const DeviceAddress::Parsed& address, SCSIRequest& request) {
    return RoutedSplit(address, request, ScsiRoute<SplitFields>);
}
bool SendScsi(const std::string& address, SCSIRequest& request) {
    return SendScsi(DeviceAddress::Parsed(address), request);
}

bool SendAta(const DeviceAddress::Parsed& address, ATARequest& request) {
    return RoutedSplit(address, request, AtaRoute<SplitFields>);
}
bool SendAta(const std::string& address, ATARequest& request) {
    return SendAta(DeviceAddress::Parsed(address), request);
}

bool SendCsmi(const DeviceAddress::Parsed& address, CSMIRequest& request) {
    return Routed(address, request, CsmiRoute<SplitFields>);
}
bool SendCsmi(const std::string& address, CSMIRequest& request) {
    return SendCsmi(DeviceAddress::Parsed(address), request);
}

bool SendSmp(const DeviceAddress::Parsed& address, SMPRequest& request) {
    return Routed(address, request, SmpRoute<SplitFields>);
}
bool SendSmp(const std::string& address, SMPRequest& request) {
    return SendSmp(DeviceAddress::Parsed(address), request);
}

bool SendNvme(const DeviceAddress::Parsed& address, NVMERequest& request) {
    return Routed(address, request, NvmeRoute);
}
bool SendNvme(const std::string& address, NVMERequest& request) {
    return SendNvme(DeviceAddress::Parsed(address), request);
}

bool SendLogicalIO(const DeviceAddress::Parsed& address, LogicalIORequest& request) {
    return Routed(address, request, LogicalIoRoute<SplitFields>);
}
bool SendLogicalIO(const std::string& address, LogicalIORequest& request) {
    return SendLogicalIO(DeviceAddress::Parsed(address), request);
}

bool SendRescanBus(const std::string& address) {
    const bool none = false;
    return Routed(DeviceAddress::Parsed(address), none, RescanRoute);
}

bool IsExpanderAddress(const std::string& address) {
    Fields fields;
    DeviceAddress::Split(address, fields);
    if (fields[DeviceAddress::kNodeKind] != "EXPANDER") return false;
    switch (ProtocolOf(fields)) {
        case DeviceAddress::kProtocolCissPqi:
        case DeviceAddress::kProtocolSis:
        case DeviceAddress::kProtocolCsmiPqi:
        case 8:
            return true;
        default:
            return false;
    }
}

}  // namespace Interface::SysMod::Command
