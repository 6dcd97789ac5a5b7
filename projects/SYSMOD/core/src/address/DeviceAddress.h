// Device address: the text that names one adapter, disk, device or logical device, as 28 fields
// joined by CR LF, and the node handle through which the node it names is opened and closed.
//
// Field numbers are DeviceAddress::k* below. Readers split the text and read fields by number;
// accessors never fail (a missing field or prefix gives 0 or empty text). Join removes CR and
// LF from every field, so a device-supplied text (a serial number, a description, a SCSI name)
// cannot shift the fields after it; a text of more than 28 fields keeps its first 28.
//
// Thread-safety: the text operations keep no state. A NodeHandle belongs to its opener, which
// closes it; it is not shared between threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/src/DeviceIo.h"

namespace DeviceAddress {

inline constexpr std::size_t kFieldCount = 28;

// Whether the text begins with the given four-character prefix ("CISS", "CSMI", "SCSI", "BMIC").
inline bool Begins(const std::string& text, const char* prefix4) {
    return text.compare(0, 4, prefix4, 4) == 0;
}
using Fields = std::array<std::string, kFieldCount>;

enum Field : std::size_t {
    kPciIds = 0,
    kPciSubsystemIds = 1,
    kControllerPath = 3,
    kNodePath = 4,
    kSlot = 5,
    kSerialNumber = 6,
    kFirmwareVersion = 7,
    kRomVersion = 8,
    kNodeState = 9,
    kDriverService = 11,
    kDriverFile = 12,
    kDriverVersion = 13,
    kDriverSupport = 14,
    kPciLocation = 15,
    kOsDeviceName = 16,
    kDescription = 17,
    kUniqueId = 18,
    kDeviceNumber = 19,
    kProtocol = 20,
    kTarget = 21,
    kBusType = 22,
    kNodeKind = 23,
    kParentTarget = 24,
    kProductId = 25,
    kInUse = 26,
    kIdeChannel = 27,
};

// Protocol codes of field 20.
inline constexpr std::uint16_t kProtocolCiss = 0;
inline constexpr std::uint16_t kProtocolCissPqi = 1;
inline constexpr std::uint16_t kProtocolSis = 2;
inline constexpr std::uint16_t kProtocolCsmi = 3;
inline constexpr std::uint16_t kProtocolCsmiPqi = 4;
inline constexpr std::uint16_t kProtocolScsi = 5;
inline constexpr std::uint16_t kProtocolNone = 9;

// Physical-device kind codes of field 23.
inline constexpr std::uint16_t kKindPhysicalDrive = 0;
inline constexpr std::uint16_t kKindTapeDrive = 1;
inline constexpr std::uint16_t kKindExpander = 5;
inline constexpr std::uint16_t kKindSep = 6;
inline constexpr std::uint16_t kKindExternalArrayController = 7;
inline constexpr std::uint16_t kKindOther = 8;

// The fields joined by CR LF (CR and LF inside a field are removed).
std::string Join(const Fields& fields);
// The fields of an address text (missing fields empty).
void Split(const std::string& address, Fields& fields);
// Field 3.
std::string GetControllerPath(const std::string& address);
// Field 19 as a decimal number.
std::uint16_t GetDeviceNumber(const std::string& address);
// Fields 3 and 21 equal.
bool IsSameDevice(const std::string& a, const std::string& b);
// Kind code of field 23.
std::uint16_t GetPhysicalDeviceKind(const std::string& address);
// Logical-drive number held in a "CISS:" target.
std::uint16_t GetLogicalDeviceNumber(const std::string& address);
// PHY number of a "CSMI:<phy>:<sas>" target in field 21 / field 24.
std::uint8_t GetCsmiPortNumber(const std::string& address);
std::uint8_t GetParentCsmiPortNumber(const std::string& address);
// Field 21 without its "CSMI:<phy>:" or "CISS:" prefix.
std::string GetTargetText(const std::string& address);
// The SAS address text of a "CSMI:" target in field 24.
std::string GetParentTargetText(const std::string& address);
// The bytes of GetTargetText (at most 8) into a zeroed 8-byte buffer.
void TargetIdBytes(const std::string& address, std::uint8_t* bytes);
// The "CSMI:<a>:<b>" parts of field 21 (same as GetCsmiPortNumber / GetTargetText for CSMI).
std::uint8_t GetCsmiAddressNumber(const std::string& address);
std::string GetCsmiAddressText(const std::string& address);

// True when `field` begins with the five-character `prefix` ("CISS:", "CSMI:"), case-sensitive.
bool HasPrefix(std::string_view field, const char* prefix);
// What IsSameDevice compares: fields 3 and 21 joined by CR LF (neither can hold one).
std::string IdentityOf(const std::string& address);

// An address split once, with what every command reads of it: the fields the routes and the command
// cache read (RouteField), the protocol code of field 20 and the target's bytes (TargetIdBytes). A
// transport keeps one for its device and hands it down with each command, so no command splits the
// text again; the other fields are read from the text when asked, which few commands do, so that a
// device keeps no copy of them. The text is split at its first use, so a device that never sends
// (one found again and merged into the tree's copy) pays nothing; copies share the text and the
// split, whenever it is made (a command's record that keeps its address, sent again later, copies
// and splits nothing), and so do the addresses made Shared of one text.

// Thread-safety: the reads may come from several threads at once (the first split is published
// atomically), of copies too; assigning one while it is read is not allowed.
class Parsed {
public:
    // The fields RouteField holds split.
    static constexpr std::array<std::size_t, 7> kRouteFields = {
        kControllerPath, kNodePath, kProtocol, kTarget, kParentTarget, kNodeKind, kBusType};

    Parsed() = default;
    explicit Parsed(std::string text);
    // The address of text held as every other Shared one of that text alive holds it (the same
    // device's transport in each tree, its text and split held once): for an address kept long.
    static Parsed Shared(std::string text);
    Parsed(const Parsed& other) noexcept;
    Parsed& operator=(const Parsed& other) noexcept;
    ~Parsed();

    const std::string& Text() const { return body_ != nullptr ? body_->text : EmptyText(); }
    // Every field, split from the text at each call.
    Fields GetFields() const;
    // Field index, as Split gives it.
    std::string Field(std::size_t index) const;
    // One of kRouteFields, split once; empty for another index.
    const std::string& RouteField(std::size_t index) const;
    // Field 3: the controller path.
    const std::string& ControllerPath() const { return RouteField(kControllerPath); }
    // Field 20 as a decimal number (0 when empty or not a number).
    std::uint16_t Protocol() const { return Split().protocol; }
    // The 8 bytes of TargetIdBytes.
    const std::array<std::uint8_t, 8>& TargetId() const { return Split().targetId; }

private:
    struct Splitting {
        explicit Splitting(const std::string& text);
        // In the order of kRouteFields.
        std::array<std::string, kRouteFields.size()> fields;
        std::uint16_t protocol = 0;
        std::array<std::uint8_t, 8> targetId{};
    };
    // What copies share: the text and, once made, its split.
    struct Body {
        explicit Body(std::string t) : text(std::move(t)) {}
        ~Body() { delete split.load(std::memory_order_acquire); }
        // The Parsed objects holding it.
        mutable std::atomic<std::uint32_t> holders{1};
        // Made by Shared: in the table of shared addresses under hash until its last holder
        // lets it go.
        bool shared = false;
        std::uint32_t hash = 0;
        const std::string text;
        mutable std::atomic<const Splitting*> split{nullptr};
    };
    static const std::string& EmptyText();
    const Splitting& Split() const;
    explicit Parsed(const Body* body) : body_(body) {}
    static void Release(const Body* body) noexcept;

    // Null for the empty address.
    const Body* body_ = nullptr;
};

}  // namespace DeviceAddress

namespace Interface::SysMod::Discovery {

// The open operating-system node of an address.
struct NodeHandle {
    std::uint32_t lastError = 0;  // error of a failed open
    Platform::Handle handle = Platform::kInvalidHandle;
    std::string protocol;  // copy of field 20
};

// Opens field 4 (read-only or read-write); on failure the handle stays invalid with lastError set.
void OpenNode(NodeHandle& node, const DeviceAddress::Fields& fields, bool readOnly);
// The same with field 4 (nodePath) and field 20 (protocol) given.
void OpenNode(NodeHandle& node, const std::string& nodePath, const std::string& protocol,
              bool readOnly);
// Closes an open handle; a second close does nothing.
void CloseNode(NodeHandle& node);
// True while the handle is open.
bool IsValid(const NodeHandle& node);

// Closes the node when it leaves scope.
class ScopedNode {
public:
    ScopedNode(const DeviceAddress::Fields& fields, bool readOnly) {
        OpenNode(node_, fields, readOnly);
    }
    ScopedNode(const DeviceAddress::Parsed& address, bool readOnly) {
        OpenNode(node_, address.RouteField(DeviceAddress::kNodePath),
                 address.RouteField(DeviceAddress::kProtocol), readOnly);
    }
    ~ScopedNode() { CloseNode(node_); }
    ScopedNode(const ScopedNode&) = delete;
    ScopedNode& operator=(const ScopedNode&) = delete;
    NodeHandle& Get() { return node_; }

private:
    NodeHandle node_;
};

}  // namespace Interface::SysMod::Discovery
