/*
 * Reads SPDM data from an array controller (general information, slot status, a slot's certificate
 * chain, the authority key identifier) and invalidates a slot. Each operation has a filter that
 * decides availability, a capability that describes its parameters, and a visit that sends the
 * command. They share state through attributes on the controller: QuerySPDMSlotStatus publishes
 * each slot's status there, ScanSlots runs it over the slots, and SlotClass builds its choices
 * from those attributes without asking the device. A scan therefore has to come before SlotClass.
 * Reads accept slot 0, while invalidation starts at slot 1.
 */
#include "CONFIGMOD/operations/src/spdm/SpdmOperations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/spdm/SpdmSupport.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ResultMarks.h"

namespace Operations {

using namespace Spdm;

namespace Spdm {

// Tests the controller that owns the device, so the device may be the controller or something
// below it. The first failed test gives the reason: activation state, then status, then the
// attribute named by support.
Core::FilterReturn FilterChain(Common::shared_ptr<Core::Device> device, const char* support) {
    const Common::shared_ptr<Core::Device> owner = Schema::FindOwningController(device);
    Core::FilterReturn answer = FilterOFAStatus(0).Apply(owner);
    if (!answer.IsAvailable()) return answer;
    // A device without an owning controller gets the same reason as a controller whose status is
    // not OK.
    if (!owner || !owner->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK);
        return answer;
    }
    if (!owner->IsAttributeTrue(support))
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
    return answer;
}

// Queries the slots in order until one at or above firstCounted has the watched flag, valid or
// available. Besides the answer it has a lasting effect: each successful query publishes that
// slot's attributes on the controller.
bool ScanSlots(const Common::shared_ptr<Core::Device>& controller, std::uint8_t firstCounted,
               bool watchValid) {
    bool valid = false, available = false;
    for (std::uint8_t slot = 0; slot < kSlots; ++slot) {
        QuerySPDMSlotStatus(slot, valid, available, controller);
        // Slots below firstCounted are still queried and published but cannot end the loop: with
        // firstCounted 1, a valid slot 0 is passed over. Slots after the first match are not
        // queried.
        if (slot >= firstCounted && (watchValid ? valid : available)) break;
    }
    // If no slot matched, the flag is false here, since a true flag at the last slot would have
    // ended the loop there.
    return watchValid ? valid : available;
}

// Runs the shared tests, then, for filters that ask for it, requires at least one matching slot.
Core::FilterReturn SpdmFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer = FilterChain(device, support_);
    if (!scan_) return answer;
    // The scan runs even when the chain has already refused, so slot attributes may be published
    // either way. A controller without slot information support gets no commands from it and ends
    // as not found.
    const bool found = ScanSlots(Schema::FindOwningController(device), firstCounted_, watchValid_);
    // The chain's reason takes precedence; a fruitless scan sets one just when there is none yet.
    if (answer.IsAvailable() && !found)
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return answer;
}

// Builds the attribute name, so slot 3 gives ATTR_NAME_SPDM_SLOT_3_VALID or
// ATTR_NAME_SPDM_SLOT_3_AVAILABLE. The publishing side and SlotClass both use it, which keeps
// their names in step.
std::string SlotAttribute(std::uint8_t slot, bool valid) {
    return "ATTR_NAME_SPDM_SLOT_" + std::to_string(slot) + (valid ? "_VALID" : "_AVAILABLE");
}

// A single-choice numeric class with its limits but no instances yet; the caller adds the slots it
// wants to offer.
Common::shared_ptr<Core::Capability> EmptySlotClass(std::uint8_t minimum) {
    Common::shared_ptr<Core::Capability> slots(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_SLOT),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_NUMERIC),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    // The upper limit is fixed text, while the loops stop at kSlots; a change in the number of
    // slots has to touch both, and WritableSlot too.
    slots->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue("7"));
    slots->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(std::to_string(minimum)));
    return slots;
}

// An empty default: the page asks for the file.
void AddFileNameClass(Core::Capability& root) {
    // An open range, unlike the slot class: the file name is free text and not picked from the
    // instances.
    Common::shared_ptr<Core::Capability> file(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_FILE_NAME),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_FILE),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_OPEN)));
    file->ReceiveCapability(Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(""), true, false)));
    root.ReceiveCapability(file);
}

// Lists slots from firstSlot up whose attribute is true. With firstSlot 1 and slots 0, 1 and 4
// marked valid, it offers "1" and "4". It sends no command, so callers run ScanSlots first.
Common::shared_ptr<Core::Capability> SlotClass(const Core::Device& controller,
                                               std::uint8_t firstSlot, bool valid) {
    Common::shared_ptr<Core::Capability> slots = EmptySlotClass(firstSlot);
    for (std::uint8_t slot = firstSlot; slot < kSlots; ++slot) {
        if (!controller.IsAttributeTrue(SlotAttribute(slot, valid))) continue;
        slots->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
            Core::AttributeValue(std::to_string(slot)), false, false)));
    }
    return slots;
}

// Accepts exactly one character from '1' to '7' and turns it into its number, so "3" gives 3. "0",
// "8", "03" and an empty text are refused. It is stricter than ReadSlot because its result picks
// the slot to invalidate.
std::optional<std::uint8_t> WritableSlot(const std::string& text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '7') return std::nullopt;
    return static_cast<std::uint8_t>(text[0] - '0');
}

}  // namespace Spdm

namespace {

// No slot scan: this information concerns the controller as a whole.
class ReadSPDMControllerInfoFilter final : public SpdmFilter {
public:
    ReadSPDMControllerInfoFilter()
        : SpdmFilter(ATTR_NAME_SPDM_GET_CONTROLLER_INFO_SUPPORTED, false, 0, true) {}
};

// No scan either, as the status of a slot can be asked whatever that status is.
class ReadSPDMSlotInfoFilter final : public SpdmFilter {
public:
    ReadSPDMSlotInfoFilter() : SpdmFilter(ATTR_NAME_SPDM_GET_SLOT_INFO_SUPPORTED, false, 0, true) {}
};

// Needs a valid slot, counted from 0, because a chain is read from one.
class ReadSPDMSlotCertificateChainFilter final : public SpdmFilter {
public:
    ReadSPDMSlotCertificateChainFilter()
        : SpdmFilter(ATTR_NAME_SPDM_GET_CERT_CHAIN_SUPPORTED, true, 0, true) {}
};

class ReadSPDMAuthorityKeyIDFilter final : public SpdmFilter {
public:
    ReadSPDMAuthorityKeyIDFilter()
        : SpdmFilter(ATTR_NAME_SPDM_GET_AUTHORITY_KEY_ID_SUPPORTED, false, 0, true) {}
};

// Counts from slot 1, matching the capability's list and WritableSlot; a valid slot 0 does not end
// this scan.
class WriteSPDMInvalidateSlotFilter final : public SpdmFilter {
public:
    WriteSPDMInvalidateSlotFilter()
        : SpdmFilter(ATTR_NAME_SPDM_SET_INVALIDATE_SLOT_SUPPORTED, true, 1, true) {}
};

// A read's slot parameter as the reads take it (decimal, wrapping at 256): absent or above 7 is an
// argument error on result.
std::optional<std::uint8_t> ReadSlot(const Core::DeviceOperation& operation,
                                     Core::OperationReturn& result) {
    if (!operation.HasAttribute(ATTR_NAME_SLOT)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SLOT);
        return std::nullopt;
    }
    // Because of the wrap, "259" is taken as slot 3, while "9" is refused by the test below.
    const std::uint8_t slot = Common::StringToUInt8(operation.GetAttributeString(ATTR_NAME_SLOT));
    if (slot >= kSlots) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SLOT);
        return std::nullopt;
    }
    return slot;
}

void PublishOn(Core::Device& controller, const std::string& name, const std::string& value) {
    controller.SetAttributeFromString(name, value);
}

// Writes bytes to a temporary file beside path, then renames it over path; on any failure the
// temporary file is removed and path is left as it was.
bool ReplaceFileWith(const std::string& path, const std::uint8_t* bytes, std::size_t count) {
    // The temporary file sits in the same directory because rename cannot move a file across file
    // systems. mkstemp overwrites the six X characters in place, so the string must be writable
    // and holds the real name afterwards.
    std::string temporary = path + ".XXXXXX";
    // mkstemp creates the file with access for its owner alone, and the renamed file keeps that
    // mode.
    const int fd = ::mkstemp(temporary.data());  // O_CREAT | O_EXCL: never through a link
    if (fd < 0) return false;
    std::size_t written = 0;
    // write may take fewer bytes than asked: if 600 of 1000 are taken, the next turn starts at
    // offset 600 with 400 left.
    while (written < count) {
        const ssize_t n = ::write(fd, bytes + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        // An error other than an interruption, or a write of zero bytes, ends the loop; written
        // then stays below count, which marks the copy incomplete.
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename; otherwise a crash could leave path naming a file
    // whose content never reached the disk.
    const bool complete = written == count && ::fsync(fd) == 0;
    // Closed in a statement of its own, so the descriptor is released even when the copy is
    // incomplete. A failed close counts as a failed write.
    const bool closed = ::close(fd) == 0;
    // The rename is attempted last, after a complete copy and a good close. It replaces path in
    // one step, so a reader sees either the old file or the new one.
    if (!complete || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Asks the device for one slot's status and publishes it as two attributes. The outputs are set
// only after a successful query; on a wrong device type, missing support or a failed command they
// keep the caller's values, so callers set them first.
void QuerySPDMSlotStatus(std::uint8_t slot, bool& valid, bool& available,
                         Common::shared_ptr<Core::Device> controller) {
    auto* array = dynamic_cast<Schema::ArrayController*>(controller.Get());
    if (array == nullptr || !array->IsAttributeTrue(ATTR_NAME_SPDM_GET_SLOT_INFO_SUPPORTED)) return;
    SenseControllerSPDMSlotInfo query(slot);
    // Slot status can change, for instance through an invalidation, so a cached reply is not
    // wanted.
    query.SetDoNotCache(true);
    // The command's outcome stays in this local result; a caller sees a failure just as outputs
    // and attributes left unchanged.
    Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
    ExecuteAndReport(query, array, own);
    if (!own.IsSuccess()) return;
    // Status 0 means valid and 1 means available; any other value is neither. For slot 2 with
    // status 1, the published values end in SLOT_2_VALID_FALSE and SLOT_2_AVAILABLE_TRUE.
    const std::uint8_t status = static_cast<std::uint8_t>(StructureCatalogue::ReadField(
        {query.GetBytes(), query.GetBufferSize()},
        StructureCatalogue::CatalogueField<"SPDM_GET_SLOT_INFO", "bSlotStatus">()));
    const std::string n = std::to_string(slot);
    PublishOn(*array, SlotAttribute(slot, true),
              "ATTR_VALUE_SPDM_SLOT_" + n + "_VALID_" + (status == 0 ? "TRUE" : "FALSE"));
    PublishOn(*array, SlotAttribute(slot, false),
              "ATTR_VALUE_SPDM_SLOT_" + n + "_AVAILABLE_" + (status == 1 ? "TRUE" : "FALSE"));
    valid = status == 0;
    available = status == 1;
}

// ---- controller information

ReadSPDMControllerInfo::ReadSPDMControllerInfo() : Core::DeviceOperation(7) {}
ReadSPDMControllerInfo::~ReadSPDMControllerInfo() = default;
// An empty capability: the operation takes no parameters.
Common::shared_ptr<Core::Capability> ReadSPDMControllerInfo::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}
Common::shared_ptr<Core::Filter> ReadSPDMControllerInfo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadSPDMControllerInfoFilter());
}

// Sends one command and spreads its reply over attributes: plain numbers first, then the
// capability flags one by one. A failed command returns before anything is published.
Core::OperationReturn ReadSPDMControllerInfo::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SenseControllerControllerInfo info;
    ExecuteAndReport(info, &controller, result);
    if (!result.IsSuccess()) return result;
    const std::span<const std::uint8_t> reply(info.GetBytes(), info.GetBufferSize());
    using StructureCatalogue::CatalogueField;
    // Pairs each attribute name with the place of its field in the reply; another numeric field
    // needs just another row.
    const std::pair<const char*, const StructureCatalogue::FieldPlace*> numbers[] = {
        {"ATTR_NAME_SPDM_VERSION", &CatalogueField<"SPDM_GET_CONTROLLER_INFO", "bSPDMVersion">()},
        {"ATTR_NAME_SPDM_ENDPOINT_ID", &CatalogueField<"SPDM_GET_CONTROLLER_INFO", "bEID">()},
        {"ATTR_NAME_SPDM_CRYPTO_TIMEOUT_EXPONENT",
         &CatalogueField<"SPDM_GET_CONTROLLER_INFO", "bCTExponent">()},
        // These four keys carry the value prefix although they name attributes.
        {"ATTR_VALUE_SPDM_MEASUREMENT_SPEC",
         &CatalogueField<"SPDM_GET_CONTROLLER_INFO", "bMeasurementSpec">()},
        {"ATTR_VALUE_SPDM_HASH_ALGORITHM_BIT_MASK",
         &CatalogueField<"SPDM_GET_CONTROLLER_INFO", "dwHashAlgoBitMask">()},
        {"ATTR_VALUE_SPDM_BASE_ASYM_ALGORITHM",
         &CatalogueField<"SPDM_GET_CONTROLLER_INFO", "dwBaseAsymAlgorithm">()},
        {"ATTR_VALUE_SPDM_BASE_HASH_ALGORITHM",
         &CatalogueField<"SPDM_GET_CONTROLLER_INFO", "dwBaseHashAlgorithm">()},
    };
    // Published in decimal, masks included: a mask of 0x12 appears as "18".
    for (const auto& [name, place] : numbers)
        PublishOn(controller, name, std::to_string(StructureCatalogue::ReadField(reply, *place)));

    // The cast keeps the low byte of dwFlags, which holds all the bits tested below, 0 to 7.
    const auto flags = static_cast<std::uint8_t>(StructureCatalogue::ReadField(
        reply, CatalogueField<"SPDM_GET_CONTROLLER_INFO", "dwFlags">()));
    const auto bit = [&](int n) { return ((flags >> n) & 1) != 0; };
    // Bits 3 and 4 are read as a pair, and so are 6 and 7; a pair with both bits set matches no
    // row and publishes nothing. Flags of 0x0B (bits 0, 1 and 3) publish cache, certificate,
    // measurement without signature, and pre-shared key not supported.
    const struct {
        bool holds;
        const char* name;
        const char* value;
    } caps[] = {
        {bit(0), "ATTR_NAME_SPDM_CACHE_CAPS", "ATTR_VALUE_SPDM_CACHE_CAPS_TRUE"},
        {bit(1), "ATTR_NAME_SPDM_CERT_CAPS", "ATTR_VALUE_SPDM_CERT_CAPS_TRUE"},
        {bit(2), "ATTR_NAME_SPDM_CHALLENGE_CAPS", "ATTR_VALUE_SPDM_CHALLENGE_CAPS_TRUE"},
        {!bit(3) && !bit(4), "ATTR_NAME_SPDM_MEAS_CAPS_NOT_SUPPORTED",
         "ATTR_VALUE_SPDM_MEAS_CAPS_NOT_SUPPORTED_TRUE"},
        {bit(3) && !bit(4), "ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_NO_SIG",
         "ATTR_VALUE_SPDM_MEAS_CAPS_MEAS_SUPPORTED_NO_SIG_TRUE"},
        {!bit(3) && bit(4), "ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_WITH_SIG",
         "ATTR_VALUE_SPDM_MEAS_CAPS_MEAS_SUPPORTED_WITH_SIG_TRUE"},
        {bit(5), "ATTR_NAME_SPDM_MEAS_FRESH_CAPS", "ATTR_VALUE_SPDM_MEAS_FRESH_CAPS_TRUE"},
        {!bit(6) && !bit(7), "ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_NOT_SUPPORTED",
         "ATTR_VALUE_SPDM_PRESHARED_KEY_CAPS_NOT_SUPPORTED_TRUE"},
        {bit(6) && !bit(7), "ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_SINGLE_KEY_SUPPORTED",
         "ATTR_VALUE_SPDM_PRESHARED_KEY_CAPS_SINGLE_KEY_SUPPORTED_TRUE"},
        {!bit(6) && bit(7), "ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_MULT_KEYS_SUPPORTED",
         "ATTR_VALUE_SPDM_PRESHARED_KEY_CAPS_MULT_KEYS_SUPPORTED_TRUE"},
    };
    // Only the capabilities that hold are published; none has a false value.
    for (const auto& c : caps)
        if (c.holds) PublishOn(controller, c.name, c.value);
    return result;
}

// ---- one slot's status

ReadSPDMSlotInfo::ReadSPDMSlotInfo() : Core::DeviceOperation(7) {}
ReadSPDMSlotInfo::~ReadSPDMSlotInfo() = default;
// Offers all slots from 0 without a query, since any slot's status may be asked.
Common::shared_ptr<Core::Capability> ReadSPDMSlotInfo::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> slots = EmptySlotClass(0);
    for (std::uint8_t slot = 0; slot < kSlots; ++slot)
        slots->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
            Core::AttributeValue(std::to_string(slot)), false, false)));
    root->ReceiveCapability(slots);
    return root;
}
Common::shared_ptr<Core::Filter> ReadSPDMSlotInfo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadSPDMSlotInfoFilter());
}

Core::OperationReturn ReadSPDMSlotInfo::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::optional<std::uint8_t> slot = ReadSlot(*this, result);
    if (!slot) return result;
    // The outcome is the slot's attributes on the controller; the result stays a success.
    bool valid = false, available = false;
    // The two flags are needed by the call but not used afterwards.
    QuerySPDMSlotStatus(*slot, valid, available, controller.GetSelf());
    return result;
}

// ---- one slot's certificate chain

ReadSPDMSlotCertificateChain::ReadSPDMSlotCertificateChain() : Core::DeviceOperation(7) {}
ReadSPDMSlotCertificateChain::~ReadSPDMSlotCertificateChain() = default;
// Without an owning controller or a valid slot the capability stays empty, with no file name class
// either.
Common::shared_ptr<Core::Capability> ReadSPDMSlotCertificateChain::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    // The scan also publishes the attributes that SlotClass reads next, so it must stay ahead of
    // that call.
    if (!controller || !ScanSlots(controller, 0, true)) return root;
    root->ReceiveCapability(SlotClass(*controller, 0, true));
    AddFileNameClass(*root);
    return root;
}
Common::shared_ptr<Core::Filter> ReadSPDMSlotCertificateChain::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadSPDMSlotCertificateChainFilter());
}

// Reads the chain of one slot and stores its bytes in the file named by the parameter. An existing
// file is replaced only after the reply's length has been checked.
Core::OperationReturn ReadSPDMSlotCertificateChain::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::optional<std::uint8_t> slot = ReadSlot(*this, result);
    if (!slot) return result;
    SenseControllerSPDMSlotCertChain chain(*slot);
    chain.SetDoNotCache(true);
    ExecuteAndReport(chain, &controller, result);
    // Any command failure is returned as a plain failure in place of the result the command filled
    // in.
    if (!result.IsSuccess()) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    if (!HasAttribute(ATTR_NAME_FILE_NAME)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FILE_NAME);
        return result;
    }
    // The length is the device's: it must lie inside both the chain field and what arrived.
    const auto& lengthField =
        StructureCatalogue::CatalogueField<"SPDM_GET_CERT_CHAIN", "dwLength">();
    const auto& chainField =
        StructureCatalogue::CatalogueField<"SPDM_GET_CERT_CHAIN", "bCertificateChain">();
    // The smaller of the requested length and the buffer size bounds everything read from the
    // reply.
    const std::uint64_t received =
        std::min<std::uint64_t>(chain.GetRequest()->length, chain.GetBufferSize());
    const std::span<const std::uint8_t> reply(chain.GetBytes(), received);
    // Taken as signed, so a length of 0xFFFFFFFF becomes -1 and is refused below.
    const auto length =
        static_cast<std::int32_t>(StructureCatalogue::ReadField(reply, lengthField));
    // The order of the tests matters: the sign is checked before the casts to unsigned, and the
    // file is written last, once the length fits. If the field began at byte 16 and 100 bytes were
    // received, a length of 84 would pass the second bound and 85 would not.
    if (length <= 0 || static_cast<std::uint64_t>(length) > chainField.size ||
        chainField.offset + static_cast<std::uint64_t>(length) > received ||
        !ReplaceFileWith(GetAttributeString(ATTR_NAME_FILE_NAME),
                         chain.GetBytes() + chainField.offset, static_cast<std::size_t>(length)))
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    return result;
}

// ---- the authority key identifier

ReadSPDMAuthorityKeyID::ReadSPDMAuthorityKeyID() : Core::DeviceOperation(7) {}
ReadSPDMAuthorityKeyID::~ReadSPDMAuthorityKeyID() = default;
Common::shared_ptr<Core::Capability> ReadSPDMAuthorityKeyID::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}
Common::shared_ptr<Core::Filter> ReadSPDMAuthorityKeyID::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadSPDMAuthorityKeyIDFilter());
}

// Publishes the identifier as hexadecimal text on the controller; it takes no parameters.
Core::OperationReturn ReadSPDMAuthorityKeyID::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SenseControllerSPDMAuthorityKeyID key;
    ExecuteAndReport(key, &controller, result);
    if (!result.IsSuccess()) {
        // Every reread asks it: a controller that does not answer it is read all the same, only
        // without the key's identifier, which no write needs.
        Core::MarkOptionalRead(result);
        return result;
    }
    const auto& ident = StructureCatalogue::CatalogueField<"SPDM_GET_AUTHORITY_KEY_ID", "bIdent">();
    // A reply too short to hold the whole field still counts as success, just without the
    // attribute.
    if (ident.offset + ident.size > key.GetBufferSize()) return result;
    PublishOn(controller, ATTR_NAME_SPDM_AUTHORITY_KEY_ID,
              ControllerDiagnostics::UpperHex(key.GetBytes() + ident.offset, ident.size));
    return result;
}

// ---- slot invalidation

WriteSPDMInvalidateSlot::WriteSPDMInvalidateSlot() : Core::DeviceOperation(7) {}
WriteSPDMInvalidateSlot::~WriteSPDMInvalidateSlot() = default;
// The list starts at slot 1, so slot 0 is never offered, even when it is valid.
Common::shared_ptr<Core::Capability> WriteSPDMInvalidateSlot::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    if (!controller || !ScanSlots(controller, 1, true)) return root;
    root->ReceiveCapability(SlotClass(*controller, 1, true));
    return root;
}
Common::shared_ptr<Core::Filter> WriteSPDMInvalidateSlot::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSPDMInvalidateSlotFilter());
}

// Tells a missing slot from an unacceptable one, and checks the text itself without relying on the
// capability's list.
Core::OperationReturn WriteSPDMInvalidateSlot::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_SLOT)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SLOT);
        return result;
    }
    const std::optional<std::uint8_t> slot = WritableSlot(GetAttributeString(ATTR_NAME_SLOT));
    if (!slot) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SLOT);
        return result;
    }
    // The data buffer is a default-constructed one; the slot is passed beside it.
    SetControllerSPDMInvalidateSlot invalidate(SetControllerSPDMInvalidateSlot::Buffer(), *slot);
    // The slot attributes on the controller are not updated here; they change at the next
    // successful QuerySPDMSlotStatus.
    ExecuteAndReport(invalidate, &controller, result);
    return result;
}

}  // namespace Operations
