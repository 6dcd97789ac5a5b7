#include "SYSMOD/core/src/address/DeviceAddress.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/HashedPointers.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SYSMOD/core/src/text/TextUtilities.h"
#include "platform/src/Services.h"

namespace DeviceAddress {

namespace {

const char kSeparator[] = "\r\n";

// Appends text without its CR and LF characters.
void AppendWithoutLineBreaks(std::string& out, const std::string& text) {
    // One pass over the characters (find_first_of looks each one up in the set).
    const auto lineBreak = [](char c) { return c == '\r' || c == '\n'; };
    if (std::none_of(text.begin(), text.end(), lineBreak)) {
        out += text;
        return;
    }
    for (char c : text) {
        if (!lineBreak(c)) out += c;
    }
}

// Field `index` of an address without splitting the others (missing: empty), as Split gives it.
std::string_view FieldOf(std::string_view address, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t end = address.find(kSeparator, start);
        if (end == std::string_view::npos) return std::string_view();
        start = end + 2;
    }
    const std::size_t end = address.find(kSeparator, start);
    return address.substr(start,
                          end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The target text of field 21 after its "CSMI:<phy>:" or "CISS:" prefix; empty for others.
std::string_view TargetTextOf(std::string_view target);

// PHY number of "CSMI:<phy>:..." when the text after the prefix holds a colon.
std::uint8_t CsmiPhyOf(std::string_view field) {
    if (!HasPrefix(field, "CSMI:")) return 0;
    const std::string_view rest = field.substr(5);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return 0;
    return Common::ParseUInt8Value(std::string(rest.substr(0, colon)));
}

// SAS address text of "CSMI:<phy>:<sas>".
std::string_view CsmiTargetOf(std::string_view field) {
    const std::string_view rest = field.size() > 5 ? field.substr(5) : std::string_view();
    const std::size_t colon = rest.find(':');
    return colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
}

std::string_view TargetTextOf(std::string_view target) {
    if (HasPrefix(target, "CSMI:")) return CsmiTargetOf(target);
    if (HasPrefix(target, "CISS:")) return target.substr(5);
    return std::string_view();
}

}  // namespace

bool HasPrefix(std::string_view field, const char* prefix) {
    return field.compare(0, 5, std::string_view(prefix, 5)) == 0;
}

std::string Join(const Fields& fields) {
    // Sized once: the discoveries join an address for every device they list.
    std::size_t size = 2 * (kFieldCount - 1);
    for (const std::string& field : fields) size += field.size();
    std::string address;
    address.reserve(size);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (i != 0) address += kSeparator;
        AppendWithoutLineBreaks(address, fields[i]);
    }
    return address;
}

void Split(const std::string& address, Fields& fields) {
    for (auto& f : fields) f.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const std::size_t end = address.find(kSeparator, start);
        if (end == std::string::npos) {
            fields[i] = address.substr(start);
            return;
        }
        fields[i] = address.substr(start, end - start);
        start = end + 2;
    }
    // More than 28 fields: the rest is dropped.
}

std::string GetControllerPath(const std::string& address) {
    return std::string(FieldOf(address, kControllerPath));
}

std::uint16_t GetDeviceNumber(const std::string& address) {
    std::uint16_t number = 0;
    Common::ParseUInt16(number, std::string(FieldOf(address, kDeviceNumber)));
    return number;
}

bool IsSameDevice(const std::string& a, const std::string& b) {
    return FieldOf(a, kControllerPath) == FieldOf(b, kControllerPath) &&
           FieldOf(a, kTarget) == FieldOf(b, kTarget);
}

std::string IdentityOf(const std::string& address) {
    std::string identity(FieldOf(address, kControllerPath));
    identity += kSeparator;
    identity += FieldOf(address, kTarget);
    return identity;
}

std::uint16_t GetPhysicalDeviceKind(const std::string& address) {
    const std::string_view kind = FieldOf(address, kNodeKind);
    if (kind == "PHYSICAL_DRIVE") return kKindPhysicalDrive;
    if (kind == "TAPE_DRIVE") return kKindTapeDrive;
    if (kind == "EXPANDER") return kKindExpander;
    if (kind == "SEP") return kKindSep;
    return kKindOther;
}

std::uint16_t GetLogicalDeviceNumber(const std::string& address) {
    const std::string_view target = FieldOf(address, kTarget);
    if (!HasPrefix(target, "CISS:")) return 0;
    std::uint8_t lun[8] = {};
    HexStringToBytes(target.substr(5), lun, sizeof lun);
    const std::string_view kind = FieldOf(address, kNodeKind);
    if (kind == "EXTERNAL_LOGICAL_DEVICE" || kind == "LOCAL_LOGICAL_DEVICE") return lun[2];
    return static_cast<std::uint16_t>(lun[3] & 0x3F);
}

std::uint8_t GetCsmiPortNumber(const std::string& address) {
    return CsmiPhyOf(FieldOf(address, kTarget));
}

std::uint8_t GetParentCsmiPortNumber(const std::string& address) {
    return CsmiPhyOf(FieldOf(address, kParentTarget));
}

std::string GetTargetText(const std::string& address) {
    return std::string(TargetTextOf(FieldOf(address, kTarget)));
}

std::string GetParentTargetText(const std::string& address) {
    const std::string_view parent = FieldOf(address, kParentTarget);
    return HasPrefix(parent, "CSMI:") ? std::string(CsmiTargetOf(parent)) : std::string();
}

void TargetIdBytes(const std::string& address, std::uint8_t* bytes) {
    HexStringToBytes(TargetTextOf(FieldOf(address, kTarget)), bytes, 8);
}

std::uint8_t GetCsmiAddressNumber(const std::string& address) {
    return GetCsmiPortNumber(address);
}

std::string GetCsmiAddressText(const std::string& address) {
    const std::string_view target = FieldOf(address, kTarget);
    return HasPrefix(target, "CSMI:") ? std::string(CsmiTargetOf(target)) : std::string();
}

namespace {

// The position of index in Parsed::kRouteFields; its size when it is none.
constexpr std::size_t RouteSlotOf(std::size_t index) {
    for (std::size_t slot = 0; slot < Parsed::kRouteFields.size(); ++slot)
        if (Parsed::kRouteFields[slot] == index) return slot;
    return Parsed::kRouteFields.size();
}

}  // namespace

Parsed::Splitting::Splitting(const std::string& text) {
    // One pass over the text, taking the route fields as it meets them.
    std::size_t start = 0;
    for (std::size_t i = 0; i < kFieldCount && start != std::string::npos; ++i) {
        const std::size_t end = text.find(kSeparator, start);
        const std::size_t slot = RouteSlotOf(i);
        if (slot != fields.size())
            fields[slot] = text.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? end : end + 2;
    }
    Common::ParseUInt16(protocol, fields[RouteSlotOf(kProtocol)]);
    HexStringToBytes(TargetTextOf(fields[RouteSlotOf(kTarget)]), targetId.data(), targetId.size());
}

namespace {

// The addresses made Shared by the hash of their text (TextHash). Never destroyed: transports in
// static objects may be let go while statics are destroyed.
Common::LockedHashedPointers<const void>& SharedBodies() {
    static auto* const table = new Common::LockedHashedPointers<const void>;
    return *table;
}

std::uint32_t TextHash(const std::string& text) {
    const std::uint64_t hash = std::hash<std::string>()(text) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(hash >> 32);
}

}  // namespace

Parsed::Parsed(std::string text) : body_(new Body(std::move(text))) {}

Parsed Parsed::Shared(std::string text) {
    const std::uint32_t hash = TextHash(text);
    auto& part = SharedBodies().PartOf(hash);
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(part.mutex);
    const void* const found = part.table.Find(hash, [&text](const void* held, std::uint32_t) {
        const Body* body = static_cast<const Body*>(held);
        return body->text == text && Common::TakeShareOfLive(body->holders);
    });
    if (found != nullptr) return Parsed(static_cast<const Body*>(found));
    Body* const made = new Body(std::move(text));
    made->shared = true;
    made->hash = hash;
    part.table.Add(made, hash);
    return Parsed(made);
}

Parsed::Parsed(const Parsed& other) noexcept : body_(other.body_) {
    if (body_ != nullptr) body_->holders.fetch_add(1, std::memory_order_relaxed);
}

Parsed& Parsed::operator=(const Parsed& other) noexcept {
    if (other.body_ != nullptr) other.body_->holders.fetch_add(1, std::memory_order_relaxed);
    Release(std::exchange(body_, other.body_));
    return *this;
}

Parsed::~Parsed() {
    Release(body_);
}

void Parsed::Release(const Body* body) noexcept {
    if (body == nullptr || body->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (body->shared) {
        auto& part = SharedBodies().PartOf(body->hash);
        const std::lock_guard<Common::Synchronization::LeafMutex> lock(part.mutex);
        part.table.Remove(body, body->hash);
    }
    delete body;
}

const std::string& Parsed::EmptyText() {
    static const std::string* const empty = new std::string();
    return *empty;
}

Fields Parsed::GetFields() const {
    Fields fields;
    DeviceAddress::Split(Text(), fields);
    return fields;
}

std::string Parsed::Field(std::size_t index) const {
    const std::size_t slot = RouteSlotOf(index);
    if (slot != kRouteFields.size()) return Split().fields[slot];
    return std::string(FieldOf(Text(), index));
}

const std::string& Parsed::RouteField(std::size_t index) const {
    static const std::string* const none = new std::string();
    const std::size_t slot = RouteSlotOf(index);
    return slot != kRouteFields.size() ? Split().fields[slot] : *none;
}

const Parsed::Splitting& Parsed::Split() const {
    if (body_ == nullptr) {
        static const Splitting* const empty = new Splitting(std::string());
        return *empty;
    }
    const Splitting* split = body_->split.load(std::memory_order_acquire);
    if (split != nullptr) return *split;
    auto fresh = std::make_unique<Splitting>(body_->text);
    // Two first readers may split at once: the first to publish wins, the other's is dropped.
    if (body_->split.compare_exchange_strong(split, fresh.get(), std::memory_order_acq_rel,
                                             std::memory_order_acquire))
        return *fresh.release();
    return *split;
}

}  // namespace DeviceAddress

namespace Interface::SysMod::Discovery {

void OpenNode(NodeHandle& node, const DeviceAddress::Fields& fields, bool readOnly) {
    OpenNode(node, fields[DeviceAddress::kNodePath], fields[DeviceAddress::kProtocol], readOnly);
}

void OpenNode(NodeHandle& node, const std::string& path, const std::string& protocol,
              bool readOnly) {
    node.lastError = 0;
    node.handle = Platform::kInvalidHandle;
    node.protocol = protocol;
    const Platform::OpenResult opened = Platform::Services::GetDeviceIo().Open(
        path, readOnly ? Platform::Access::Read : Platform::Access::ReadWrite);
    if (opened.IsOpen()) {
        node.handle = opened.handle;
        return;
    }
    node.lastError = opened.error;
    // Categories 16, 32, 64, 128, 256 and 4096.
    Common::DebugLog::Printf(4592, "Error opening node (%s). Code: 0x%08X", path.c_str(),
                             node.lastError);
}

void CloseNode(NodeHandle& node) {
    if (!IsValid(node)) return;
    ForgetBusyHandle(node.handle);
    Platform::Services::GetDeviceIo().Close(node.handle);
    node.handle = Platform::kInvalidHandle;
    node.protocol.clear();
}

bool IsValid(const NodeHandle& node) {
    return node.handle != Platform::kInvalidHandle;
}

}  // namespace Interface::SysMod::Discovery
