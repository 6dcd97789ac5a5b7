// Settings the host's system ROM keeps in its variables: the controller that boots first
// ("ZKHORD"), the device that boots first ("ZKHIPL") and the split read cache ("ZKHRRAC").

#include <cstdlib>
#include <string>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "SYSMOD/core/src/rom/SystemMemory.h"
#include "SYSMOD/core/src/rom/SystemRomBootTable.h"

namespace Operations {

namespace SystemRomDetail {

namespace {

using ConfigFilterShape::Fail;

// Both names are passed to ReadsOneByte by the filters. The boot controller visit itself goes
// through SystemRomBootTable and does not use this name directly.
constexpr char kControllerOrder[] = "ZKHORD";
constexpr char kSplitReadCache[] = "ZKHRRAC";

// One choice of the read cache size: the text shown and accepted as a parameter, and the byte
// stored in the variable for it.
struct CacheRow {
    const char* text;
    std::uint8_t code;
};
// Used in both directions: GetCapability goes from the stored code to the current row, visit from
// the requested text to the code to write. A new size needs one row here and is then both offered
// and accepted.
constexpr CacheRow kCacheRows[] = {
    {ATTR_VALUE_ZKHRAC_DISABLED, 0}, {ATTR_VALUE_ZKHRAC_64MB, 1}, {ATTR_VALUE_ZKHRAC_128MB, 2}};

// Tells whether the variable can be read, with its byte left in value. The filters use it as an
// existence test and drop the byte; GetCapability uses the byte itself.
bool ReadsOneByte(const char* variable, std::uint8_t& value) {
    std::uint32_t size = 1;
    return Interface::SysMod::ReadEV(variable, &value, size);
}

// The tests form one else-if chain, so the first that fails gives the reason and the later ones do
// not run. That order matters: device is tested for null before its attributes are asked, and the
// variable is read last, once access is known to be supported.
class WriteSetBootControllerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        std::uint8_t probe = 0;
        if (!WriteSetCapabilityMask::Offline.load())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_OFFLINE);
        else if (!Interface::SysMod::IsEVAccessSupported())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        else if (!device || !device->HasAttribute(ATTR_NAME_SLOT) ||
                 device->AttributeEquals(ATTR_NAME_SLOT, ATTR_VALUE_SLOT_UNKNOWN))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        else if (!ReadsOneByte(kControllerOrder, probe))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_FOUND);
        // With no test failed, answer goes back as it was constructed, which means available.
        return answer;
    }
};

// Wider than the test the two boot settings make: the split read cache also accepts the alternate
// access path.
bool EVAccess() {
    return Interface::SysMod::IsEVAccessSupported() ||
           Interface::SysMod::IsAlternateEVAccessSupported();
}

// The device is judged first, so a controller without a split cache is told "not applicable" even
// when the tool is also not offline. The variable is read last, after the state of the mode, the
// controller and the access path have all passed.
class WriteSetGlobalEVsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        std::uint8_t probe = 0;
        if (!device || !device->IsAttributeTrue(ATTR_NAME_HAS_SPLITCACHE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return answer;
        }
        if (!WriteSetCapabilityMask::Offline.load()) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_OFFLINE);
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        // A reason set by the chained filter must survive, so the variable tests below are skipped
        // once the answer is unavailable.
        if (!answer.IsAvailable()) return answer;
        if (!EVAccess())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        else if (!ReadsOneByte(kSplitReadCache, probe))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_FOUND);
        return answer;
    }
};

// The boot device order is an experimental setting.
class WriteSetBootDeviceFilter : public Core::Filter {
public:
    // The device is ignored, since the boot device order belongs to the host; the answer depends
    // on variable access and the experimental switch alone. Both failures give the same reason.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device>) override {
        Core::FilterReturn answer;
        if (!Interface::SysMod::IsEVAccessSupported() ||
            !WriteSetCapabilityMask::ExperimentalFeaturesEnabled.load())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        return answer;
    }
};

}  // namespace

}  // namespace SystemRomDetail

// ---- WriteSetBootController

WriteSetBootController::WriteSetBootController() : Core::DeviceOperation(7) {}
WriteSetBootController::~WriteSetBootController() = default;

Common::shared_ptr<Core::Filter> WriteSetBootController::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new SystemRomDetail::WriteSetBootControllerFilter());
}

// Puts the controller first in the ROM's boot order. The steps depend on each other: identify the
// controller by slot and subsystem ID, reload the order, stop if it already leads, add a record if
// it has none, then move that record to the front.
Core::OperationReturn WriteSetBootController::visit(Schema::ArrayController& controller) {
    using Table = SystemRomBootTable;
    // Access and slot are tested again here, so the visit does not depend on the filter having
    // run.
    if (!Interface::SysMod::IsEVAccessSupported())
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    if (!controller.HasAttribute(ATTR_NAME_SLOT))
        return Core::OperationReturn(ATTR_VALUE_STATUS_NOT_SUPPORTED);
    // An unknown slot is an error tied to the slot argument, unlike an absent slot attribute,
    // which is reported as not supported.
    if (controller.AttributeEquals(ATTR_NAME_SLOT, ATTR_VALUE_SLOT_UNKNOWN)) {
        Core::OperationReturn result;
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SLOT);
        return result;
    }
    // The slot is read as atoi does (leading digits) and kept to its low byte.
    const int slot =
        static_cast<std::uint8_t>(std::atoi(controller.GetAttributeString(ATTR_NAME_SLOT).c_str()));
    // The subsystem ID goes with the slot in each lookup and change below, so the two together
    // pick the record. For the slot, "3" gives 3 and "258" gives 2, the low byte of 258.
    unsigned int subsystem = 0;
    Common::ParseUInt32(subsystem, controller.GetAttributeString(ATTR_NAME_SUBSYSTEM_ID));
    // The order as the variable holds it now: the controller that boots first already is not
    // written again.
    Table::ReloadControllerOrder();
    // Returning here comes before RecordWriteBesideCommands, so a request that changes nothing is
    // not recorded as a write.
    if (auto kept = Held::Unchanged(true, Table::IsFirstBootController(slot, subsystem),
                                    "STR_NOTE_NOTHING_CHANGED_BOOT_CONTROLLER"))
        return *kept;
    // Each variable written below is a write past the command layer.
    CommandCache::RecordWriteBesideCommands();
    // A negative index means the table has no record for this controller yet.
    if (Table::FindBootControllerRecord(slot, subsystem) < 0) {
        // Bus and function are needed just to build a new record; a controller already in the
        // table can be moved to the front without them.
        if (!controller.HasAttribute(ATTR_NAME_PCI_BUS) ||
            !controller.HasAttribute(ATTR_NAME_PCI_FUNCTION))
            return Core::OperationReturn(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        unsigned char bus = 0;
        unsigned char function = 0;
        Common::ParseUInt8(bus, controller.GetAttributeString(ATTR_NAME_PCI_BUS));
        Common::ParseUInt8(function, controller.GetAttributeString(ATTR_NAME_PCI_FUNCTION));
        // The subsystem comes before the slot here, the reverse of the other table calls in this
        // method.
        Table::AddBootControllerRecord(subsystem, slot, bus, function);
        // Looking the record up again is how the add is checked. If it is still absent, the visit
        // stops with its own reason, distinct from a failure to set the order.
        if (Table::FindBootControllerRecord(slot, subsystem) < 0)
            return Core::OperationReturn(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_ADD_FAILED);
    }
    return Core::OperationReturn(Table::SetFirstBootController(slot, subsystem)
                                     ? ATTR_VALUE_STATUS_SUCCESS
                                     : ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_SET_FAILED);
}

// ---- WriteSetBootDevice

WriteSetBootDevice::WriteSetBootDevice() : Core::DeviceOperation(7) {}
WriteSetBootDevice::~WriteSetBootDevice() = default;

Common::shared_ptr<Core::Filter> WriteSetBootDevice::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new SystemRomDetail::WriteSetBootDeviceFilter());
}

// Offers the present order as a closed choice. No entry is marked as default, and the first alone
// is marked current; an empty order gives a class without instances.
Common::shared_ptr<Core::Capability> WriteSetBootDevice::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const auto node =
        Settings::NewClass(ATTR_NAME_BOOT_DEVICE_ORDER, ATTR_VALUE_INSTANCE_TYPE_STRING,
                           ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // In boot order; the first boots now.
    bool first = true;
    for (const std::string& name : SystemRomBootTable::GetBootDeviceOrder()) {
        Settings::AddInstance(node, Core::AttributeValue(name), false, first);
        first = false;
    }
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

// Visits the root and not a controller, as the order is the host's. The wanted name is a parameter
// held on the operation itself.
Core::OperationReturn WriteSetBootDevice::visit(Schema::ModRoot&) {
    if (!Interface::SysMod::IsEVAccessSupported())
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    if (!HasAttribute(ATTR_NAME_BOOT_DEVICE_ORDER))
        return Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_MISSING);
    // A name no entry has, or a failed write, stays a failure.
    CommandCache::RecordWriteBesideCommands();
    return Core::OperationReturn(
        SystemRomBootTable::SetFirstBootDevice(GetAttributeString(ATTR_NAME_BOOT_DEVICE_ORDER))
            ? ATTR_VALUE_STATUS_SUCCESS
            : ATTR_VALUE_STATUS_FAILURE);
}

// ---- WriteSetSplitReadCache

WriteSetSplitReadCache::WriteSetSplitReadCache() : Core::DeviceOperation(7) {}
WriteSetSplitReadCache::~WriteSetSplitReadCache() = default;

Common::shared_ptr<Core::Filter> WriteSetSplitReadCache::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new SystemRomDetail::WriteSetGlobalEVsFilter());
}

// Lists the sizes in kCacheRows, with the 64 MB row (code 1) as default and the row matching the
// stored byte as current.
Common::shared_ptr<Core::Capability> WriteSetSplitReadCache::GetCapability(
    Common::shared_ptr<Core::Device>) {
    using namespace SystemRomDetail;
    std::uint8_t code = 0;
    // An unreadable variable counts as 0, so the disabled row shows as current. A stored byte that
    // matches no row, such as 5, leaves every row not current.
    if (!ReadsOneByte(kSplitReadCache, code)) code = 0;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const auto node = Settings::NewClass(ATTR_NAME_ZKHRAC, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                         ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (const CacheRow& row : kCacheRows)
        Settings::AddInstance(node, Core::AttributeValue(row.text), row.code == 1,
                              row.code == code);
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Core::OperationReturn WriteSetSplitReadCache::visit(Schema::ArrayController&) {
    using namespace SystemRomDetail;
    // Without access the filter refuses; nothing is written.
    if (!EVAccess()) return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_ZKHRAC))
        return Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_MISSING);
    const std::string text = GetAttributeString(ATTR_NAME_ZKHRAC);
    for (const CacheRow& row : kCacheRows) {
        // The text must match a row exactly; no number is parsed out of it.
        if (text != row.text) continue;
        // Recorded after the match and before the write, so a refused text leaves no record while
        // a write that fails still does.
        CommandCache::RecordWriteBesideCommands();
        return Core::OperationReturn(Interface::SysMod::WriteEV(kSplitReadCache, &row.code, 1)
                                         ? ATTR_VALUE_STATUS_SUCCESS
                                         : ATTR_VALUE_STATUS_FAILURE);
    }
    // Reached when the text matched no row; nothing has been written.
    return Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
}

}  // namespace Operations
