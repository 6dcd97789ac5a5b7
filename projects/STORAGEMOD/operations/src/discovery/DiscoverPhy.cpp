#include "STORAGEMOD/operations/src/discovery/DiscoverPhy.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "COMMON/src/CrossCast.h"
#include "COMMON/src/ReuseFields.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/RereadState.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/link/Phy.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/SharedFilter.h"
#include "VELDMOD/core/src/SubtreeText.h"

namespace Operations {

namespace {

constexpr std::uint8_t kNothingAttached = 255;
constexpr std::uint8_t kNvmeDevice = 9;

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& PhyStatusField() {
    return StructureCatalogue::CatalogueField<"PHYSICAL_DRIVE_STATUS", F>();
}

// What the PHYs are made of: the reply's words for them, nothing else.
struct PhyReport {
    struct Entry {
        std::uint8_t type = 0;
        std::uint8_t negotiated = 0;
        std::uint8_t physical = 0;
        std::uint8_t maximum = 0;
        std::uint16_t attachedIndex = 0;
        bool operator==(const Entry&) const = default;
    };
    bool pcie = false;
    std::vector<Entry> phys;
    bool operator==(const PhyReport&) const = default;
};

// Into report, whose storage is reused: read drive after drive, the words allocate nothing.
void ReadPhyReport(const PhysicalDriveIdentify& identify, PhyReport& report) {
    report.pcie = ReplyNumber(identify, PhyStatusField<"bDeviceType">()) == kNvmeDevice;
    const auto& types = PhyStatusField<"bPHYConnectedDeviceType">();
    // The count is the device's word: only the PHYs the reply's arrays hold are read.
    const std::uint64_t count =
        std::min(ReplyNumber(identify, PhyStatusField<"wPHYCount">()), types.size);
    report.phys.resize(count);
    for (std::uint64_t p = 0; p < count; ++p) {
        PhyReport::Entry& entry = report.phys[p];
        entry = PhyReport::Entry{};
        entry.type = static_cast<std::uint8_t>(ReplyNumber(identify, types.Element(p)));
        if (entry.type == kNothingAttached) continue;
        const auto rate = [&](const StructureCatalogue::FieldPlace& field) {
            return static_cast<std::uint8_t>(ReplyNumber(identify, field.Element(p)));
        };
        entry.negotiated = rate(PhyStatusField<"bNegotiatedLogicalLinkRate">());
        entry.physical = rate(PhyStatusField<"bNegotiatedPhysicalLinkRate">());
        entry.maximum = rate(PhyStatusField<"bMaxLinkRate">());
        entry.attachedIndex = static_cast<std::uint16_t>(
            ReplyNumber(identify, PhyStatusField<"wPHYToAttachedDeviceIndex">().Element(p, 2)));
    }
}

}  // namespace

// A drive's last PHY discovery: what the reply said, the drive's id then (each PHY's id begins
// with it) and the PHY children it left with the content stamps of their attributes. When the
// reply says the same again, the drive holds the same id and each of those children is still
// there holding just what it held then (its stamp is the same), receiving new PHYs would change
// nothing but the marks of the children: the children are kept as they are instead. The reply is
// asked afresh each time, so no change counter is needed: a write shows in it.
struct FoundPhys {
    PhyReport report;
    std::string parentId;
    std::vector<const Core::Device*> phys;
    std::vector<std::uint64_t> stamps;
    // What the verify mode excuses in them: a planted fault's reply they were made from.
    Common::Reuse::Made made;
};

namespace {

// The child of device that is this object; null when it is none.
Core::Device* ChildObject(Core::Device& device, const Core::Device* object) {
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
        if (it->Get() == object) return it->Get();
    return nullptr;
}

// The id the device holds: its discovery (Core::Device::ReceiveDevice, KeepRefoundChild with the
// merged attributes) sets it to its id text whenever it finds the device, which every drive read
// follows; compared in place of making the text again.
bool HoldsId(const Core::Device& device, const std::string& id) {
    static const std::uint64_t key = Core::AttributeNameKey(ATTR_NAME_UNIQUE_ID);
    const Core::AttributeValue* held = device.FindAttribute(ATTR_NAME_UNIQUE_ID, key);
    const std::string* text = held ? held->Get<std::string>() : nullptr;
    return text != nullptr && *text == id;
}

bool KeepFound(const FoundPhys& last, Core::Device& device, const PhyReport& report) {
    if (!(last.report == report) || last.phys.size() != report.phys.size() ||
        !HoldsId(device, last.parentId))
        return false;
    for (std::size_t p = 0; p < last.phys.size(); ++p) {
        const Core::Device* child = ChildObject(device, last.phys[p]);
        if (!child || child->ContentStamp() != last.stamps[p]) return false;
    }
    for (const Core::Device* phy : last.phys) {
        Core::Device* child = ChildObject(device, phy);
        if (!child || !device.KeepRefoundChild(*child)) return false;
    }
    return true;
}

// The PHY children a record names of a device, as the verify mode compares those kept with those
// a reply's PHYs leave (kPhysFields): their attributes, in order, a missing one as such.
struct PhysOf {
    Core::Device* device;
    const std::vector<const Core::Device*>* phys;
};

template <class Append>
void PhysText(const PhysOf& of, std::string& text, Append append) {
    for (const Core::Device* phy : *of.phys) {
        const Core::Device* child = ChildObject(*of.device, phy);
        if (child)
            append(*child, text);
        else
            text += "gone\n";
        text += "--\n";
    }
}

// The first PHY, where it is attached: receiving the reply's PHYs sets its status and the type of
// the device attached again. A test's stale value changes the one and loses the other, both or
// neither (the texts of its values show its names too).
Core::Device* FirstAttachedPhy(const PhysOf& of) {
    Core::Device* child = of.phys->empty() ? nullptr : ChildObject(*of.device, of.phys->front());
    return child && child->HasAttribute(ATTR_NAME_STATUS) &&
                   child->HasAttribute(ATTR_NAME_ATTACHED_DEVICE_TYPE)
               ? child
               : nullptr;
}

// The values' plant comes first: the names' then finds the PHY it changed.
const Common::Reuse::Fields<PhysOf, 2> kPhysFields = {{
    {"PHY attribute values", nullptr,
     [](const PhysOf& of, std::string& text) {
         PhysText(of, text, [](const Core::Device& phy, std::string& out) {
             for (auto it = phy.AttributesBegin(); it != phy.AttributesEnd(); ++it)
                 out += it->first + "=" + it->second.ToString() + "\n";
         });
     },
     [](PhysOf& of, const Common::Reuse::Stale& stale) {
         Core::Device* phy = FirstAttachedPhy(of);
         if (phy == nullptr) return false;
         std::string status = phy->GetAttributeString(ATTR_NAME_STATUS);
         stale.Change(status);
         phy->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(status));
         return true;
     }},
    {"PHY attribute names", nullptr,
     [](const PhysOf& of, std::string& text) {
         PhysText(of, text, [](const Core::Device& phy, std::string& out) {
             for (auto it = phy.AttributesBegin(); it != phy.AttributesEnd(); ++it)
                 out += it->first + "\n";
         });
     },
     [](PhysOf& of, const Common::Reuse::Stale&) {
         Core::Device* phy = FirstAttachedPhy(of);
         return phy != nullptr && phy->RemoveAttribute(ATTR_NAME_ATTACHED_DEVICE_TYPE) == 1;
     }},
}};

// The record of a discovery that received the PHYs of received (in order): the children they
// became are those of the same PHY number. Null when one is missing, or when the device does not
// hold its id (the check above could never pass).
std::shared_ptr<const FoundPhys> TakeFound(
    Core::Device& device, const PhyReport& report,
    const std::vector<Common::shared_ptr<Core::Device>>& received,
    const Common::Reuse::Made& made) {
    auto found = std::make_shared<FoundPhys>();
    found->report = report;
    found->made = made;
    // Made once while the PHYs were received (Schema::ParentIdKept), when that scope is open.
    const std::string* parentId = Schema::ParentIdKept::Of(device);
    found->parentId = parentId ? *parentId : device.GetUniqueId();
    if (!HoldsId(device, found->parentId)) return nullptr;
    for (const Common::shared_ptr<Core::Device>& handle : received) {
        Core::Device* child = nullptr;
        for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd() && !child; ++it)
            if (*it && (*it)->IsValid() && handle->IsSameDevice(**it)) child = it->Get();
        if (!child) return nullptr;
        found->phys.push_back(child);
        found->stamps.push_back(child->ContentStamp());
    }
    return found;
}

}  // namespace

DiscoverPhy::DiscoverPhy() : Core::DeviceOperation(7) {}

DiscoverPhy::~DiscoverPhy() = default;

Common::shared_ptr<Core::Filter> DiscoverPhy::pFilterImpl() const {
    return Core::SharedFilter<WriteDiscoverPhyFilter>();
}

Core::OperationReturn DiscoverPhy::visit(Schema::Expander& device) {
    return DiscoverPhysOf(device, device.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::visit(Schema::PhysicalDrive& device) {
    return DiscoverPhysOf(device, static_cast<std::uint16_t>(device.GetDriveMapIndex()),
                          &RereadState::Drive(device).phys);
}

Core::OperationReturn DiscoverPhy::visit(Schema::SEP& device) {
    return DiscoverPhysOf(device, device.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::visit(Schema::TapeDrive& device) {
    return DiscoverPhysOf(device, device.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::DiscoverPhysOf(Core::Device& device, std::uint16_t index,
                                                  std::shared_ptr<const FoundPhys>* kept) {
    Core::OperationReturn result;
    // Asked of every drive at every reread: the cross-cast is kept per class.
    auto* transport = Common::CachedCrossCast<BMICDevice>(device);
    if (transport == nullptr) return result;
    std::shared_ptr<const FoundPhys> last;
    if (kept) {
        last = std::move(*kept);
        kept->reset();
    }
    const Common::Reuse::Making making;
    // Of the form the read's command takes over, which hands each reply's buffer back: kept on
    // the thread, it serves drive after drive and no read allocates one.
    thread_local PhysicalDriveIdentify identify(std::uint64_t{sizeof(_PHYSICAL_DRIVE_STATUS)});
    // No controller handle is searched for to hold it during the send: the discovery runs under
    // the tree mutex, which every removal takes, and the command goes through the device's own
    // transport.
    if (!ReadPhysicalDriveIdentify(result, Common::shared_ptr<Core::Device>(), *transport, index,
                                   identify, 0)
             .IsSuccess())
        return result;
    thread_local PhyReport report;
    ReadPhyReport(identify, report);
    // The PHYs found last stand while the reply and they are the same. A record is made only where
    // rereads come again soon; one made serves any later discovery.
    const bool mayKeep = kept && Core::DecodedReadsKept::Open();
    const bool reused = kept && last && KeepFound(*last, device, report);
    PhysOf of{&device, last ? &last->phys : nullptr};
    Common::Reuse::FieldTexts<2> keptTexts;
    std::optional<Common::Reuse::Use> use;
    if (reused) {
        use.emplace(Common::Reuse::Kind::Phys, last->made, [&] { return device.GetUniqueId(); });
        if (use->Serves()) {
            *kept = last;
            return result;
        }
        Common::Reuse::Plant(*use, kPhysFields, of);
        keptTexts = Common::Reuse::Texts(kPhysFields, of);
    }
    // Each PHY's id begins with the device's, which receiving them leaves as it is.
    const Schema::ParentIdKept parentId(device);
    std::vector<Common::shared_ptr<Core::Device>> received;
    received.reserve(report.phys.size());
    for (std::size_t p = 0; p < report.phys.size(); ++p) {
        const PhyReport::Entry& entry = report.phys[p];
        // The PHY and its count in one allocation: a drive keeps its PHYs.
        const auto made = std::make_shared<Schema::Phy>(static_cast<std::uint16_t>(p));
        Schema::Phy* const phy = made.get();
        const Common::shared_ptr<Core::Device> handle(made);
        if (entry.type == kNothingAttached) {
            SetUnlessEmpty(*phy, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED);
        } else {
            SetUnlessEmpty(*phy, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
            SetUnlessEmpty(*phy, ATTR_NAME_NEGOTIATED_LINK_RATE,
                           NegotiatedLinkRateText(entry.negotiated, report.pcie));
            SetUnlessEmpty(*phy, ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE,
                           NegotiatedPhysicalLinkRateText(entry.physical, report.pcie));
            SetUnlessEmpty(*phy, ATTR_NAME_MAXIMUM_LINK_RATE,
                           MaximumLinkRateText(entry.maximum, report.pcie));
            phy->SetAttribute(ATTR_NAME_ATTACHED_DEVICE_TYPE, Core::AttributeValue(entry.type));
            phy->SetAttribute(ATTR_NAME_ATTACHED_BMIC_INDEX,
                              Core::AttributeValue(entry.attachedIndex));
        }
        device.ReceiveDevice(handle);
        if (mayKeep) received.push_back(handle);
    }
    if (use)
        Common::Reuse::Judge(*use, kPhysFields, keptTexts, Common::Reuse::Texts(kPhysFields, of));
    if (mayKeep) {
        *kept = TakeFound(device, report, received, making.Done());
    }
    return result;
}

}  // namespace Operations
