#include "SYSMOD/core/src/discovery/PhysicalDeviceDiscovery.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Synchronization.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandRouting.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SYSMOD/core/src/text/HexText.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Services.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod::Discovery {

namespace {

namespace Layout = Platform::Layout;
using Core::SysMod::CSMIPhysicalDeviceInfo;
using DeviceAddress::Fields;
constexpr std::uint32_t kEntrySize = 24;
// Longest LUN list read (bytes after the header): far above any controller's device limit.
constexpr std::uint32_t kMaxReportListBytes = kEntrySize * 65536;

// The report's header (its list length counts the bytes after it).
constexpr std::uint32_t kReportHeader = 8;

// One report read into data; `moved` the bytes that came back.
bool SendReport(const std::string& controller, std::uint8_t opcode, std::uint8_t select,
                std::vector<std::uint8_t>& data, std::uint32_t& moved) {
    std::uint8_t cdb[12] = {};
    cdb[0] = opcode;
    cdb[1] = select;
    const auto allocation = static_cast<std::uint32_t>(data.size());
    Common::PutBe32(cdb, 6, allocation);
    Command::SCSIRequest request;
    request.direction = Command::kDirectionIn;
    request.timeout = 1000;
    request.cdb = cdb;
    request.cdbLength = sizeof cdb;
    request.buffer = data.data();
    request.length = allocation;
    const bool ok = Command::SendScsi(controller, request);
    moved = std::min(request.length, allocation);
    return ok;
}

// The report's entries: two reads, the second sized by the first. Only entries that both
// replies' headers list and that the second reply moved whole are kept; a reply without its
// header is a failed read.
bool ReadReport(const std::string& controller, std::uint8_t opcode, std::uint8_t select,
                std::vector<std::uint8_t>& data, std::uint32_t& entries) {
    entries = 0;
    data.assign(kReportHeader, 0);
    std::uint32_t moved = 0;
    if (!SendReport(controller, opcode, select, data, moved) || moved < kReportHeader) return false;
    const std::uint32_t length = std::min(Common::GetBe32(data, 0), kMaxReportListBytes);
    const std::uint32_t count = length / kEntrySize;
    if (count == 0) return false;
    data.assign(std::size_t{length} + kReportHeader, 0);
    if (!SendReport(controller, opcode, select, data, moved) || moved < kReportHeader) return false;
    const std::uint32_t second = Common::GetBe32(data, 0) / kEntrySize;
    entries = std::min({count, second, (moved - kReportHeader) / kEntrySize});
    return true;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    return HexBytesText(bytes, n);
}

Fields ChildOf(const Fields& controller) {
    Fields f;
    f[DeviceAddress::kControllerPath] = controller[DeviceAddress::kControllerPath];
    f[DeviceAddress::kNodePath] = controller[DeviceAddress::kNodePath];
    return f;
}

std::uint64_t KeyOf(const std::uint8_t (&sas)[8]) {
    return Common::GetLe64(sas, 0);
}

// One phy entity as the walk sees it (from the adapter's phy table or an expander's DISCOVER).
struct Entity {
    std::uint8_t phyIdentifier = 0;
    std::uint8_t portIdentifier = 0;
    std::uint8_t deviceType = 0;
    std::uint8_t targetProtocols = 0;
    std::uint8_t sasAddress[8] = {};
};

struct Parent {
    std::uint8_t phyIdentifier = 0;
    std::uint8_t sasAddress[8] = {};
};

class CsmiWalk {
public:
    CsmiWalk(const NodeHandle& node, Command::CsmiIoctlContext& context,
             Common::map<std::uint64_t, CSMIPhysicalDeviceInfo>& records)
        : node_(node), context_(context), records_(records) {}

    void Classify(const Entity& e, const Parent* parent) {
        if (e.deviceType != 0x10) return;
        static const std::uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, 0x74, 0x00};
        // The device type (byte 0) and the product id (bytes 16-31) are read.
        constexpr std::uint32_t kInquiryBytesRead = 32;
        std::uint8_t data[116] = {};
        std::uint8_t sense[40] = {};
        std::uint32_t length = sizeof data;
        std::uint8_t scsiStatus = 0;
        std::uint8_t address[9] = {e.phyIdentifier};
        std::memcpy(address + 1, e.sasAddress, 8);
        if (!Command::CsmiSspPassThrough(context_, node_, Command::kDirectionIn, address, cdb,
                                         sizeof cdb, data, length, sense, sizeof sense,
                                         scsiStatus) ||
            length < kInquiryBytesRead) {
            return;
        }
        const std::string product(reinterpret_cast<const char*>(data + 16), 16);
        CSMIPhysicalDeviceInfo info;
        switch (data[0]) {
            case 0x00:
                Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                         "Direct Access Device. Product ID: %s", product.c_str());
                info.kind = 0x10;
                break;
            case 0x01:
                Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                         "Sequential Access Device. Product ID: %s",
                                         product.c_str());
                return;
            case 0x0D:
                Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                         "SES Device. Product ID: %s", product.c_str());
                info.kind = 0x1D;
                break;
            default:
                return;
        }
        info.phyIdentifier = e.phyIdentifier;
        std::memcpy(info.sasAddress, e.sasAddress, 8);
        if (parent) {
            info.parentPhyIdentifier = parent->phyIdentifier;
            std::memcpy(info.parentSasAddress, parent->sasAddress, 8);
        }
        records_.Insert(KeyOf(info.sasAddress), info);
    }

    void ExpanderPhys(const Entity& e, const Parent* parent, int depth) {
        CSMIPhysicalDeviceInfo info;
        info.kind = e.deviceType;
        info.phyIdentifier = e.phyIdentifier;
        std::memcpy(info.sasAddress, e.sasAddress, 8);
        if (parent) {
            info.parentPhyIdentifier = parent->phyIdentifier;
            std::memcpy(info.parentSasAddress, parent->sasAddress, 8);
        }
        // Each expander is walked once: a wide port or a loop brings it back here and stops.
        if (records_.Contains(KeyOf(e.sasAddress))) return;
        records_.Insert(KeyOf(e.sasAddress), info);
        if (depth >= kMaxExpanderDepth) {
            Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                     "Expander cascade deeper than %d; not walked further",
                                     kMaxExpanderDepth);
            return;
        }
        Route route{e.phyIdentifier, e.portIdentifier, {}, 0};
        std::memcpy(route.sasAddress, e.sasAddress, 8);
        std::vector<std::uint8_t> block;
        if (!Smp(route, 0x00, {}, 4, block)) return;
        const auto answer = Layout::Load<Layout::CsmiSmpPassThroughBuffer>(block.data(), 0);
        if (answer.responseBytes == 0) return;
        route.phyCount = block[offsetof(Layout::CsmiSmpPassThroughBuffer, responseFrameType) + 9];
        Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery, "Expander reports %d phys",
                                 route.phyCount);
        for (int p = 0; p < route.phyCount; ++p) {
            Platform::Services::GetDeviceIo().Pace(50);
            ExpanderPhy(route, static_cast<std::uint8_t>(p), depth);
        }
    }

private:
    struct Route {
        std::uint8_t phyIdentifier;
        std::uint8_t portIdentifier;
        std::uint8_t sasAddress[8];
        int phyCount;
    };

    bool Smp(const Route& route, std::uint8_t function, std::vector<std::uint8_t> requestBytes,
             std::uint32_t requestLength, std::vector<std::uint8_t>& block) {
        block.assign(Layout::kCsmiSmpBufferSize, 0);
        Layout::CsmiSmpPassThroughBuffer b{};
        b.phyIdentifier = route.phyIdentifier;
        b.portIdentifier = route.portIdentifier;
        b.connectionRate = 0;
        std::memcpy(b.destinationSasAddress, route.sasAddress, 8);
        b.requestLength = requestLength;
        b.requestFrameType = 0x40;
        b.requestFunction = function;
        if (!requestBytes.empty()) {
            std::memcpy(b.requestBytes, requestBytes.data(),
                        std::min<std::size_t>(requestBytes.size(), sizeof b.requestBytes));
        }
        Layout::Store(block.data(), 0, b);
        std::uint32_t returnCode = 0;
        return Command::CsmiIoctl(context_, node_, Platform::MiniportCode::kCsmiSmpPassThrough,
                                  block.data(), Layout::kCsmiSmpBufferSize, returnCode);
    }

    void ExpanderPhy(const Route& route, std::uint8_t phy, int depth) {
        std::vector<std::uint8_t> request(8, 0);  // request bytes 4-11; byte 9 is the phy
        request[5] = phy;
        std::vector<std::uint8_t> block;
        if (!Smp(route, 0x10, request, 12, block)) return;
        const std::uint8_t* frame =
            block.data() + offsetof(Layout::CsmiSmpPassThroughBuffer, responseFrameType);
        if (std::memcmp(frame + 24, route.sasAddress, 8) == 0) return;
        Entity attached;
        attached.phyIdentifier = route.phyIdentifier;
        attached.portIdentifier = route.portIdentifier;
        attached.deviceType = frame[12] & 0x70;
        attached.targetProtocols = frame[15] & 0x0F;
        std::memcpy(attached.sasAddress, frame + 24, 8);
        Parent parent;
        parent.phyIdentifier = route.phyIdentifier;
        std::memcpy(parent.sasAddress, route.sasAddress, 8);
        if (attached.deviceType > 0x10) {
            ExpanderPhys(attached, &parent, depth + 1);
        } else if (attached.deviceType == 0x10 &&
                   ((frame[43] & 0x80) != 0 || (frame[15] & 0x09) != 0)) {
            Classify(attached, &parent);
        }
    }

    const NodeHandle& node_;
    Command::CsmiIoctlContext& context_;
    Common::map<std::uint64_t, CSMIPhysicalDeviceInfo>& records_;
};

}  // namespace

const char kReversedVolumeIdSubsystem[] = "C1A00E2E";

namespace {

// The addresses this thread's last listing of a kind joined, by the entry they came from: a
// controller's devices are listed again before every command and after every step of a
// configuration change, and an address follows from the controller's address and the entry's
// bytes alone. One for the physical, one for the logical devices.
struct JoinedEntries {
    using Entry = std::array<std::uint8_t, kEntrySize>;
    std::string controller;
    std::map<Entry, std::string> byEntry;
};
thread_local JoinedEntries t_joinedEntries;
thread_local JoinedEntries t_joinedPhysicalEntries;

JoinedEntries::Entry EntryAt(const std::uint8_t* e) {
    JoinedEntries::Entry key;
    std::memcpy(key.data(), e, kEntrySize);
    return key;
}

// One listing's addresses: an entry the thread's last listing of the same controller held takes
// the address joined then. Once done, however it ends, this listing is the last one: only its
// entries are kept, so what the controller no longer reports is dropped.
class ListingAddresses {
public:
    ListingAddresses(JoinedEntries& last, const std::string& controller)
        : last_(last), sameController_(last.controller == controller) {
        joined_.controller = controller;
    }
    ~ListingAddresses() { last_ = std::move(joined_); }
    ListingAddresses(const ListingAddresses&) = delete;
    ListingAddresses& operator=(const ListingAddresses&) = delete;

    // The address of entry e, joined by join() when no earlier listing gave it.
    template <typename Join>
    const std::string& At(const std::uint8_t* e, Join&& join) {
        const JoinedEntries::Entry key = EntryAt(e);
        if (const auto held = joined_.byEntry.find(key); held != joined_.byEntry.end())
            return held->second;
        const auto before = sameController_ ? last_.byEntry.find(key) : last_.byEntry.end();
        std::string address = before != last_.byEntry.end() ? std::move(before->second) : join();
        return joined_.byEntry.emplace(key, std::move(address)).first->second;
    }

private:
    JoinedEntries& last_;
    const bool sameController_;
    JoinedEntries joined_;
};

}  // namespace

unsigned DiscoverUnmaskedPhysicalDevices(const std::string& controller,
                                         PhysicalDeviceResult& result, bool* answered) {
    result.Clear();
    Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                             "Entered DiscoverUnmaskedPhysicalDevices");
    Fields f;
    DeviceAddress::Split(controller, f);
    const unsigned count = f[DeviceAddress::kNodeKind] == "ARRAY_CONTROLLER"
                               ? DiscoverCISSPhysicalDevices(controller, result, answered)
                               : DiscoverCSMIPhysicalDevices(controller, result, answered);
    Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                             "DiscoverUnmaskedPhysicalDevices discovered %d devices",
                             static_cast<int>(count));
    return count;
}

namespace {

// The last listing of each controller's physical devices, with the report's entries it was made
// of: the controller reports its devices again before every command, mostly the same, and the
// addresses follow from the controller's address and the entries alone. Kept for any thread (a
// pass may list on a helper); a few controllers' are kept.
struct LastPhysicalListing {
    std::vector<std::uint8_t> entries;
    PhysicalDeviceResult result;
    unsigned count = 0;
};
struct LastPhysicalListings {
    static constexpr std::size_t kMost = 16;
    Common::Synchronization::LeafMutex mutex;
    std::map<std::string, LastPhysicalListing, std::less<>> byController;
};
LastPhysicalListings& PhysicalListings() {
    static auto* const listings = new LastPhysicalListings();
    return *listings;
}

}  // namespace

unsigned DiscoverCISSPhysicalDevices(const std::string& controller, PhysicalDeviceResult& result,
                                     bool* answered) {
    result.Clear();
    if (answered) *answered = false;
    Fields c;
    DeviceAddress::Split(controller, c);
    std::vector<std::uint8_t> data;
    std::uint32_t entries = 0;
    if (!ReadReport(controller, 0xC3, 0x02, data, entries)) return 0;
    if (answered) *answered = true;
    // The same entries as the last listing of the controller list as it did.
    LastPhysicalListings& listings = PhysicalListings();
    const std::uint8_t* listed = data.data() + kReportHeader;
    const std::size_t bytes = std::size_t{entries} * kEntrySize;
    {
        const std::lock_guard<Common::Synchronization::LeafMutex> lock(listings.mutex);
        const auto last = listings.byController.find(controller);
        if (last != listings.byController.end() && last->second.entries.size() == bytes &&
            std::equal(last->second.entries.begin(), last->second.entries.end(), listed)) {
            result = last->second.result;
            return last->second.count;
        }
    }
    ListingAddresses addresses(t_joinedPhysicalEntries, controller);
    unsigned count = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = data.data() + 8 + std::size_t{i} * kEntrySize;
        const std::uint8_t type = e[16];
        std::uint16_t kind = 0;
        std::uint16_t number = 0;
        const char* nodeKind = "UNKNOWN";
        if (type == 7) {
            kind = DeviceAddress::kKindExternalArrayController;
            nodeKind = "EXTERNAL_ARRAY_CONTROLLER";
            number = e[0];
        } else {
            if ((e[3] & 0x3F) != 0) continue;
            const int bus = e[7] & 0x3F;
            number = static_cast<std::uint16_t>((bus - 1) * 256 + e[6]);
            if (type == 1 || type == 2 || type == 9) {
                const bool tape = (e[17] & 0x01) != 0;
                kind = tape ? DeviceAddress::kKindTapeDrive : DeviceAddress::kKindPhysicalDrive;
                nodeKind = tape ? "TAPE_DRIVE" : "PHYSICAL_DRIVE";
            } else if (type == 5) {
                kind = DeviceAddress::kKindExpander;
                nodeKind = "EXPANDER";
            } else if (type == 6) {
                kind = DeviceAddress::kKindSep;
                nodeKind = "SEP";
            } else {
                kind = type;
            }
        }
        result[kind].PushBack(addresses.At(e, [&] {
            Fields f = ChildOf(c);
            f[DeviceAddress::kDeviceNumber] = std::to_string(number);
            f[DeviceAddress::kProtocol] = c[DeviceAddress::kProtocol];
            f[DeviceAddress::kTarget] = "CISS:" + Hex(e, 8);
            f[DeviceAddress::kNodeKind] = nodeKind;
            f[DeviceAddress::kParentTarget] = c[DeviceAddress::kTarget];
            return DeviceAddress::Join(f);
        }));
        ++count;
    }
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(listings.mutex);
    if (listings.byController.size() >= LastPhysicalListings::kMost &&
        !listings.byController.contains(controller))
        listings.byController.clear();
    LastPhysicalListing& last = listings.byController[controller];
    last.entries.assign(listed, listed + bytes);
    last.result = result;
    last.count = count;
    return count;
}

unsigned DiscoverCSMIPhysicalDevices(const std::string& adapter, PhysicalDeviceResult& result,
                                     bool* answered) {
    result.Clear();
    if (answered) *answered = false;
    Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                             "Entered DiscoverCSMIPhysicalDevices.");
    Fields a;
    DeviceAddress::Split(adapter, a);
    ScopedNode scoped(a, false);
    const NodeHandle& node = scoped.Get();
    Command::CsmiIoctlContext context(false);
    unsigned count = 0;
    if (!IsValid(node)) {
        Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                 "Node open failed in DiscoverCSMIPhysicalDevices. Code: 0x%08X",
                                 node.lastError);
    } else {
        Common::map<std::uint64_t, CSMIPhysicalDeviceInfo> records;
        std::vector<std::uint8_t> block(sizeof(Layout::CsmiPhyInfoBuffer), 0);
        std::uint32_t returnCode = 0;
        if (!Command::CsmiIoctl(context, node, Platform::MiniportCode::kCsmiGetPhyInfo,
                                block.data(), static_cast<std::uint32_t>(block.size()),
                                returnCode)) {
            Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                     "CSMI GetPhyInfo failed in DiscoverCSMIPhysicalDevices. "
                                     "ReturnCode: 0x%08X, llError: 0x%08X",
                                     returnCode, context.status);
        } else {
            if (answered) *answered = true;
            const auto info = Layout::Load<Layout::CsmiPhyInfoBuffer>(block.data(), 0);
            Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                     "CSMI GetPhysInfo returns %d phys", info.numberOfPhys);
            CsmiWalk walk(node, context, records);
            const int phys = std::min<int>(info.numberOfPhys, 32);
            for (int i = 0; i < phys; ++i) {
                const Layout::CsmiPhyEntity& p = info.phy[i];
                Entity e;
                e.phyIdentifier = p.identify.phyIdentifier;
                e.portIdentifier = p.portIdentifier;
                e.deviceType = p.attached.deviceType;
                e.targetProtocols = p.attached.targetPortProtocol;
                std::memcpy(e.sasAddress, p.attached.sasAddress, 8);
                if (e.deviceType == 0x10 && (e.targetProtocols & 0x09) != 0) {
                    Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                             "Phy %d: End device.", i);
                    walk.Classify(e, nullptr);
                } else if ((e.deviceType == 0x20 || e.deviceType == 0x30) &&
                           (e.targetProtocols & 0x02) != 0) {
                    Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                             "Phy %d: Expander.", i);
                    walk.ExpanderPhys(e, nullptr, 0);
                } else {
                    Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                             "Phy %d: Unknown or not connected.", i);
                }
            }
        }
        for (const auto& [key, r] : records) {
            std::uint16_t kind = 0;
            const char* nodeKind = nullptr;
            // Expanders first: a fanout expander's 30h also has bit 10h set.
            if (r.kind == 0x20 || r.kind == 0x30) {
                kind = DeviceAddress::kKindExpander;
                nodeKind = "EXPANDER";
            } else if (r.kind & 0x10) {
                if ((r.kind & 0x0D) == 0x0D) {
                    kind = DeviceAddress::kKindSep;
                    nodeKind = "SEP";
                } else if (r.kind == 0x10) {
                    kind = DeviceAddress::kKindPhysicalDrive;
                    nodeKind = "PHYSICAL_DRIVE";
                } else if (r.kind & 0x01) {
                    kind = DeviceAddress::kKindTapeDrive;
                    nodeKind = "TAPE_DRIVE";
                }
            }
            if (!nodeKind) continue;
            Fields f = ChildOf(a);
            KVT_GCC12_BOGUS_RESTRICT(f[DeviceAddress::kProtocol] = "3";)
            f[DeviceAddress::kTarget] =
                "CSMI:" + std::to_string(r.phyIdentifier) + ":" + Hex(r.sasAddress, 8);
            f[DeviceAddress::kNodeKind] = nodeKind;
            f[DeviceAddress::kParentTarget] =
                "CSMI:" + std::to_string(r.parentPhyIdentifier) + ":" + Hex(r.parentSasAddress, 8);
            result[kind].PushBack(DeviceAddress::Join(f));
            ++count;
        }
    }
    Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                             "DiscoverCSMIPhysicalDevices discovered %d devices",
                             static_cast<int>(count));
    return count;
}

namespace {

// What this thread's last logical listing gave, with the controller and the report entries it
// came from (the listing follows from these alone): a configuration change lists a controller's
// logical devices again at every step, with the entries of the step before and one more.
struct LastLogicalListing {
    std::string controller;
    std::vector<std::uint8_t> entries;
    Common::list<std::string> external;
    LocalLogicalDeviceMap local;
};
thread_local LastLogicalListing t_lastLogicalListing;

}  // namespace

unsigned DiscoverLogicalDevices(const std::string& controller, Common::list<std::string>& external,
                                LocalLogicalDeviceMap& local) {
    external.Clear();
    local.Clear();
    Fields c;
    DeviceAddress::Split(controller, c);
    const std::uint8_t opcode = c[DeviceAddress::kProtocol] == "2" ? 0xC4 : 0xC2;
    std::vector<std::uint8_t> data;
    std::uint32_t entries = 0;
    if (!ReadReport(controller, opcode, 0x01, data, entries)) return 0;
    // A report that begins with the entries of the last listing of the controller: the listing
    // of those is taken as it was, and only the entries after them are read.
    LastLogicalListing& last = t_lastLogicalListing;
    const std::uint8_t* listed = data.data() + kReportHeader;
    const std::size_t bytes = std::size_t{entries} * kEntrySize;
    const bool extend = !last.entries.empty() && last.controller == controller &&
                        last.entries.size() <= bytes &&
                        std::equal(last.entries.begin(), last.entries.end(), listed);
    const auto from = extend ? static_cast<std::uint32_t>(last.entries.size() / kEntrySize) : 0;
    last.controller.clear();
    // The entries after are added to the last listing, which is then copied out once.
    Common::list<std::string>& toExternal = extend ? last.external : external;
    LocalLogicalDeviceMap& toLocal = extend ? last.local : local;
    const bool reversed = c[DeviceAddress::kPciSubsystemIds] == kReversedVolumeIdSubsystem;
    // The fields every entry shares are set once; each entry sets the four of its own.
    Fields f = ChildOf(c);
    f[DeviceAddress::kProtocol] = c[DeviceAddress::kProtocol];
    f[DeviceAddress::kParentTarget] = c[DeviceAddress::kTarget];
    // The joined addresses of the last full listing serve a full one.
    std::optional<ListingAddresses> addresses;
    if (!extend) addresses.emplace(t_joinedEntries, controller);
    for (std::uint32_t i = from; i < entries; ++i) {
        const std::size_t at = 8 + std::size_t{i} * kEntrySize;
        const std::uint8_t* e = data.data() + at;
        const std::uint16_t number = Common::GetLe16(data, at);
        const bool isExternal = e[4] == 1;
        const auto join = [&] {
            std::uint8_t id[16];
            std::memcpy(id, e + 8, 16);
            if (isExternal && reversed) {
                for (int g = 0; g < 16; g += 4) std::reverse(id + g, id + g + 4);
            }
            f[DeviceAddress::kUniqueId] = Hex(id, 16);
            f[DeviceAddress::kDeviceNumber] = std::to_string(number);
            f[DeviceAddress::kTarget] = "CISS:" + Hex(e, 8);
            f[DeviceAddress::kNodeKind] =
                isExternal ? "EXTERNAL_LOGICAL_DEVICE" : "LOCAL_LOGICAL_DEVICE";
            return DeviceAddress::Join(f);
        };
        std::string joined;
        const std::string& address = addresses ? addresses->At(e, join) : (joined = join());
        if (isExternal) {
            toExternal.PushBack(address);
        } else {
            toLocal[number] = address;
        }
    }
    last.entries.assign(listed, listed + bytes);
    if (extend) {
        external = last.external;
        local = last.local;
    } else {
        last.external = external;
        last.local = local;
    }
    last.controller = controller;
    return entries;
}

bool LogicalDeviceAddressForNumber(const std::string& controller, std::uint16_t number,
                                   LocalLogicalDeviceMap& local) {
    if (local.Contains(number)) return false;
    Fields c;
    DeviceAddress::Split(controller, c);
    Fields f = ChildOf(c);
    f[DeviceAddress::kDeviceNumber] = std::to_string(number);
    f[DeviceAddress::kProtocol] = c[DeviceAddress::kProtocol];
    f[DeviceAddress::kTarget] = "BMIC:" + std::to_string(number);
    f[DeviceAddress::kNodeKind] = "LOCAL_LOGICAL_DRIVE";
    f[DeviceAddress::kParentTarget] = c[DeviceAddress::kTarget];
    local[number] = DeviceAddress::Join(f);
    return true;
}

bool PhysicalDeviceAddressForIndex(const std::string& controller, std::uint16_t index,
                                   Common::list<std::string>& list) {
    Fields c;
    DeviceAddress::Split(controller, c);
    if (c[DeviceAddress::kNodeKind] != "ARRAY_CONTROLLER") return false;
    Fields f = ChildOf(c);
    f[DeviceAddress::kDeviceNumber] = std::to_string(index);
    KVT_GCC12_BOGUS_RESTRICT(f[DeviceAddress::kProtocol] = "9";)
    f[DeviceAddress::kTarget] = "CISS:";
    list.PushBack(DeviceAddress::Join(f));
    return true;
}

}  // namespace Interface::SysMod::Discovery
