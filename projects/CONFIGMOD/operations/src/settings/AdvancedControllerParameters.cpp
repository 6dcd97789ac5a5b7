// The advanced controller parameters: switches and values of CONTROLLER_PARAMETERS, the monitoring
// and performance delay (62h), and the capability with its performance profiles.

#include <map>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace AdvancedParametersDetail {

namespace {

using namespace Settings;
namespace Place = Schema::Field;

// The same constant bounds the argument check and the limit shown in the capability, so a change
// here moves both. It also passes through UInt16ToString and a two-byte write, so it has to stay
// within 65535.
constexpr std::uint64_t kMaxMnpDelay = 1440;
// Kept as text because the presets compare delays as strings. A controller that reports "60"
// matches the default, while the same number spelled another way would not.
constexpr char kDefaultMnpDelay[] = "60";
// GetCapability shows this limit as the literal "255" for both cache nodes, so the two have to be
// changed together.
constexpr std::uint64_t kMaxCacheErrorHandling = 255;

// One row ties the text of an attribute to the raw code written into the parameter field. Rows are
// matched by text when writing, and the same kind of table is listed row by row in the capability.
struct AdvancedChoice {
    const char* text;
    std::uint64_t code;
};
// For the five fixed depths the code is the depth itself; automatic has the code 0xFFFF. This
// table serves writing only. The page takes its rows from kOfferedQueueDepths, so a new depth has
// to be added to both.
constexpr AdvancedChoice kQueueDepths[] = {
    {ATTR_VALUE_QUEUE_DEPTH_2, 2},   {ATTR_VALUE_QUEUE_DEPTH_4, 4},
    {ATTR_VALUE_QUEUE_DEPTH_8, 8},   {ATTR_VALUE_QUEUE_DEPTH_16, 16},
    {ATTR_VALUE_QUEUE_DEPTH_32, 32}, {ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC, 0xFFFF},
};
// The code visit falls back to when the depth text is not in the table. It has to equal the code
// of the automatic row above.
constexpr std::uint64_t kAutomaticQueueDepth = 0xFFFF;
// Used both ways: visit looks up the code to write, and the capability offers the rows in this
// order. The row with code 0 is also the default mark in the capability and the fallback in visit.
constexpr AdvancedChoice kLatencySettings[] = {
    {ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT, 0},
    {ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_LOW_250, 1},
    {ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_100, 2},
    {ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50, 3},
    {ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_30, 4},
    {ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_10, 5},
};
// The offered sizes; a larger request (4096) is refused like any unlisted text.
constexpr AdvancedChoice kReadRequestSizes[] = {
    {ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_USE_DEFAULT, 0},
    {ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_128, 1},
    {ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_256, 2},
    {ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_512, 3},
    {ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_1024, 4},
    {ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_2048, 5},
};

// Compares the contents of the texts row by row and returns the code of the first match. An empty
// result leaves the decision to the caller: the queue depth falls back to automatic and the
// latency setting to 0, while the read request size is refused.
template <std::size_t N>
std::optional<std::uint64_t> CodeOf(const AdvancedChoice (&table)[N], const std::string& text) {
    for (const AdvancedChoice& row : table)
        if (text == row.text) return row.code;
    return std::nullopt;
}

// This test guards the latency setting in three places: the filter counts it as a reason to offer
// the operation, visit skips the field without it, and the capability leaves the node out.
bool HasScheduler(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED,
                                      ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED_TRUE);
}
// Decides whether the VOD profile is offered and can be the current one. For the filter either
// this or the scheduler is enough.
bool HasVod(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_VOD_SUPPORTED, ATTR_VALUE_VOD_SUPPORTED_TRUE);
}

// Offers the operation when the device has an owning adapter, the three state filters pass for
// that adapter, and the array controller below it supports VOD or the latency scheduler.
class WriteManageAdvancedControllerParametersFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(device);
        if (!adapter) {
            ConfigFilterShape::FailMissingDevice(answer, "The device has no owning adapter");
            return answer;
        }
        // The support attributes are read from the array controller, so it is searched for
        // downwards from the adapter. The state filters below are given the adapter itself.
        Core::DeviceFinder finder(adapter);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        const Common::shared_ptr<Core::Device> controller =
            finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), adapter);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), adapter);
        ConfigFilterShape::Chain(answer, FilterConfiguredController(), adapter);
        // Tested last and only while the answer is still available, so a reason set by a state
        // filter is not replaced. A missing controller counts as supporting neither; the null test
        // comes first because the two calls after it dereference the pointer.
        if (answer.IsAvailable() &&
            (!controller || (!HasVod(*controller) && !HasScheduler(*controller))))
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                                    "VOD and FLS are both not supported");
        return answer;
    }
};

// One switch of the catalogue: the field, its mask (0: the whole field), the text that means "on"
// and whether "on" sets the bits.
struct Switch {
    const char* name;
    // A function rather than a reference, so the tables hold plain addresses and the field place
    // is looked up when a switch is applied, not while the tables are initialized.
    const StructureCatalogue::FieldPlace& (*field)();
    std::uint64_t mask;
    const char* onText;
    bool onSets;
};

// Wraps the template call in an ordinary function whose address can stand in a switch table. The
// two functions below do the same for their fields.
const StructureCatalogue::FieldPlace& ConfigurationFlags() {
    return Place::ControllerParameters<"bControllerConfigurationFlags">();
}
const StructureCatalogue::FieldPlace& AdvancedDriveConfigurationFlags() {
    return Place::ControllerParameters<"bDriveConfigurationFlags">();
}
const StructureCatalogue::FieldPlace& MoreNvramFlags() {
    return Place::ControllerParameters<"dwMoreNVRAMFlags">();
}

// Switches whose other texts write the off state.
const Switch kLenientSwitches[] = {
    {ATTR_NAME_RAID1_WRITE_BUFFERING, &ConfigurationFlags, 0x40,
     ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE, true},
    {ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION, &ConfigurationFlags, 0x10,
     ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE, true},
    {ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION, &ConfigurationFlags, 0x08,
     ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED, true},
};
// The lenient switches are split into three tables because visit writes the elevator and queue
// fields between them. The masks within one flags field do not overlap, so no switch undoes
// another.
const Switch kLenientSwitchesAfterElevator[] = {
    {ATTR_NAME_INCONSISTENCY_REPAIR_POLICY, &ConfigurationFlags, 0x04,
     ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED, true},
};
// The two rows go to different fields: 0x80 is in the controller flags, while 0x40 here is in the
// drive flags and does not collide with the 0x40 of RAID 1 write buffering.
const Switch kLenientSwitchesAfterQueue[] = {
    // A set bit turns coalescing off.
    {ATTR_NAME_FIRMWARE_REQUEST_COALESCING, &ConfigurationFlags, 0x80,
     ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE, false},
    {ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS, &AdvancedDriveConfigurationFlags, 0x40,
     ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED, true},
};

// The three policies that refuse other texts: on text, off text.
struct StrictSwitch {
    // Unlike Switch this holds both texts, because the check has to recognize the off text as well
    // as the on text. The bit is set for setText, so no polarity flag is needed.
    const char* name;
    const StructureCatalogue::FieldPlace& (*field)();
    std::uint64_t mask;
    const char* setText;
    const char* clearText;
};
// Both masks lie in the same field, 0x10000 and 0x400000, and WriteBits gets the mask so that one
// policy can change without the other.
const StrictSwitch kStrictSwitches[] = {
    {ATTR_NAME_PERSISTENT_LOGGING_POLICY, &MoreNvramFlags, 0x10000,
     ATTR_VALUE_PERSISTENT_LOGGING_POLICY_MORE_RECENT_OCCURRED,
     ATTR_VALUE_PERSISTENT_LOGGING_POLICY_LEAST_RECENT_CONSUMED},
    {ATTR_NAME_SPINDOWN_SPARES_POLICY, &MoreNvramFlags, 0x400000,
     ATTR_VALUE_SPINDOWN_SPARES_POLICY_ENABLED, ATTR_VALUE_SPINDOWN_SPARES_POLICY_DISABLED},
};

// The arguments as checked before anything is sent.
struct AdvancedArguments {
    // An empty value means "leave the field alone": the argument was not given, or, for the read
    // request size, the controller does not support it. A refused argument also leaves it empty,
    // but then visit returns before looking.
    std::optional<std::uint64_t> dcache, icache, mnpDelay, readRequestSize;
};

// Returns the numbers already parsed and reports a refusal through result, which the caller has to
// test before using them. The on/off texts are checked here but not returned; visit reads them
// from the operation again.
AdvancedArguments CheckAdvancedArguments(const Core::DeviceOperation& operation,
                                         const Core::Device& controller,
                                         Core::OperationReturn& result) {
    AdvancedArguments checked;
    // Turns false for every later argument once result has failed, so checking effectively stops
    // at the first refusal and that argument is the one reported.
    const auto given = [&](const char* name) {
        return result.IsSuccess() && operation.HasAttribute(name);
    };
    // Their leading numbers: the command line passes the texts as typed.
    if (given(ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE))
        checked.dcache = LeadingNumericArgument(operation, ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE,
                                                kMaxCacheErrorHandling, false, result);
    if (given(ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE))
        checked.icache = LeadingNumericArgument(operation, ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE,
                                                kMaxCacheErrorHandling, false, result);
    // An unknown text has to be refused here, because visit compares with setText alone and would
    // take a misspelled policy as a request to clear the bit.
    for (const StrictSwitch& s : kStrictSwitches) {
        const std::string text = operation.GetAttributeString(s.name);
        if (given(s.name) && text != s.setText && text != s.clearText)
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, s.name);
    }
    if (given(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS)) {
        const std::string text =
            operation.GetAttributeString(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS);
        // The write in visit tests for the TRUE text alone and stores 1 for anything else. This
        // check is what limits "anything else" to the FALSE text.
        if (text != ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_TRUE &&
            text != ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_FALSE)
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS);
    }
    if (given(ATTR_NAME_MNP_DELAY))
        checked.mnpDelay =
            NumericArgument(operation, ATTR_NAME_MNP_DELAY, kMaxMnpDelay, true, result);
    // On a controller without this support the argument is passed over rather than refused: the
    // value stays empty and visit sends nothing for it.
    if (given(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE) &&
        controller.IsAttributeTrue(ATTR_NAME_MPS_MRRS_SUPPORTED)) {
        checked.readRequestSize = CodeOf(
            kReadRequestSizes, operation.GetAttributeString(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE));
        // No fallback here, unlike the queue depth: a text outside the table ends the operation
        // before the first command.
        if (!checked.readRequestSize)
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE);
    }
    return checked;
}

// Edits the buffer in memory and sends nothing. A switch that is not among the request's
// attributes keeps the bits sensed from the controller.
void ApplySwitches(const Core::DeviceOperation& operation, ParametersBuffer& parameters,
                   std::initializer_list<Switch> switches, bool& changed) {
    for (const Switch& s : switches) {
        if (!operation.HasAttribute(s.name)) continue;
        // Any text other than onText counts as off, including an unknown one; these switches have
        // no argument check.
        const bool on = operation.GetAttributeString(s.name) == s.onText;
        // Equality handles both polarities. For coalescing, whose onSets is false, the TRUE text
        // gives true == false and clears 0x80, while any other text gives false == false and sets
        // it. For an ordinary switch the TRUE text gives true == true and sets the bit.
        WriteBits(parameters, s.field(), s.mask, on == s.onSets);
        // Means "requested", not "different": it is set even when the bits already had that value.
        // The comparison with the sensed copy in visit settles whether a command is needed.
        changed = true;
    }
}

// A profile's six values; each with whether the controller has the parameter at all.
struct Preset {
    // The has flags come from the controller and are copied into each preset, so a profile neither
    // offers nor compares a parameter the controller lacks. The value beside a flag is meaningless
    // while the flag is false.
    bool hasDegraded = false, degraded = false;
    // Has no flag of its own, so elevator sorting is part of each profile instance and takes part
    // in each match.
    bool elevator = false;
    bool hasRepair = false, repair = false;
    bool hasQueue = false;
    std::string queue;
    bool hasMnp = false;
    std::string mnp;
    bool hasScheduler = false;
    std::string scheduler;
};

// Adds a class with two instances whose marks are complementary, so exactly one is the default and
// one is current. With firstDefault false and firstCurrent true, the first text is current and the
// second is the default.
void AddTwoWay(const Common::shared_ptr<Core::Capability>& parent, const char* name,
               const char* first, bool firstDefault, bool firstCurrent, const char* second) {
    const auto node =
        NewClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    AddInstance(node, Core::AttributeValue(first), firstDefault, firstCurrent);
    AddInstance(node, Core::AttributeValue(second), !firstDefault, !firstCurrent);
    Core::CapabilitySubscriber::AddCapability(parent, node);
}

// Adds one instance per row, in table order, and marks them by comparing texts. A current text
// that is not in the table leaves the class with no current instance.
template <std::size_t N>
void AddTable(const Common::shared_ptr<Core::Capability>& parent, const char* name,
              const AdvancedChoice (&table)[N], const std::string& current,
              const char* defaultText) {
    const auto node =
        NewClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // The row's text is turned into a std::string before the test against defaultText; comparing
    // the two char pointers directly would compare addresses.
    for (const AdvancedChoice& row : table)
        AddInstance(node, Core::AttributeValue(row.text), std::string(row.text) == defaultText,
                    current == row.text);
    Core::CapabilitySubscriber::AddCapability(parent, node);
}

// The queue depths in the order the capability offers them.
constexpr AdvancedChoice kOfferedQueueDepths[] = {
    {ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC, 0xFFFF},
    {ATTR_VALUE_QUEUE_DEPTH_32, 32},
    {ATTR_VALUE_QUEUE_DEPTH_16, 16},
    {ATTR_VALUE_QUEUE_DEPTH_8, 8},
    {ATTR_VALUE_QUEUE_DEPTH_4, 4},
    {ATTR_VALUE_QUEUE_DEPTH_2, 2},
};

// Requires both one of the two firmware families and the support attribute of the cache asked
// about; the attribute alone is not enough.
bool IsCacheErrorHandlingConfigurable(const Core::Device& controller, bool dataCache) {
    const bool family = controller.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                                   ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD) ||
                        controller.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                                   ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL);
    return family &&
           controller.IsAttributeTrue(dataCache ? ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED
                                                : ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED);
}

// The instance of one performance profile with the six parameters as its preset holds them.
Common::shared_ptr<Core::Capability> MakePerformanceProfileInstance(const char* value,
                                                                    bool isDefault, bool isCurrent,
                                                                    const Preset& preset) {
    // These two marks belong to the profile. The current marks on the nodes added below show the
    // values of the preset, not those of the controller: the VOD instance marks its own queue
    // depth as current even while another profile is active.
    Common::shared_ptr<Core::Capability> instance(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
    if (preset.hasDegraded)
        AddTwoWay(instance, ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION,
                  ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED, false, preset.degraded,
                  ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED);
    // The only two-way parameter of a profile whose first text is the default. It is added without
    // a condition, since Preset has no flag for it.
    AddTwoWay(instance, ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_ENABLED, true,
              preset.elevator, ATTR_VALUE_ELEVATOR_SORT_DISABLED);
    if (preset.hasRepair)
        AddTwoWay(instance, ATTR_NAME_INCONSISTENCY_REPAIR_POLICY,
                  ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED, false, preset.repair,
                  ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_DISABLED);
    if (preset.hasQueue)
        AddTable(instance, ATTR_NAME_QUEUE_DEPTH, kOfferedQueueDepths, preset.queue,
                 ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC);
    if (preset.hasMnp) {
        const auto node = NewClass(ATTR_NAME_MNP_DELAY, ATTR_VALUE_INSTANCE_TYPE_TIME,
                                   ATTR_VALUE_INSTANCE_RANGE_OPEN);
        // The maximum is passed first and the minimum second.
        SetLimits(node, Common::UInt16ToString(kMaxMnpDelay), Common::UInt16ToString(0));
        // The preset's delay and the default are one instance when they agree and two when they
        // differ. The default profile gives a single "60" with both marks; the VOD profile gives
        // "0" as current and "60" as default.
        if (preset.mnp == kDefaultMnpDelay) {
            AddInstance(node, Core::AttributeValue(preset.mnp), true, true);
        } else {
            AddInstance(node, Core::AttributeValue(preset.mnp), false, true);
            AddInstance(node, Core::AttributeValue(kDefaultMnpDelay), true, false);
        }
        Core::CapabilitySubscriber::AddCapability(instance, node);
    }
    if (preset.hasScheduler)
        AddTable(instance, ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING, kLatencySettings,
                 preset.scheduler, ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT);
    return instance;
}

}  // namespace

}  // namespace AdvancedParametersDetail

WriteManageAdvancedControllerParameters::WriteManageAdvancedControllerParameters()
    : Core::DeviceOperation(7) {}
WriteManageAdvancedControllerParameters::~WriteManageAdvancedControllerParameters() = default;

Common::shared_ptr<Core::Filter> WriteManageAdvancedControllerParameters::pFilterImpl() const {
    using namespace AdvancedParametersDetail;
    return Common::shared_ptr<Core::Filter>(new WriteManageAdvancedControllerParametersFilter());
}

Core::OperationReturn WriteManageAdvancedControllerParameters::visit(
    Schema::ArrayController& controller) {
    using namespace AdvancedParametersDetail;
    Core::OperationReturn result;
    const Core::Device& c = controller;
    // Every argument is checked before the first command, so a refusal changes nothing.
    const AdvancedArguments checked = CheckAdvancedArguments(*this, c, result);
    if (!result.IsSuccess()) return result;

    ParametersBuffer parameters;
    // The block is read first and written back whole, so the fields that were not requested go
    // back as the controller reported them.
    if (!SenseParameters(controller, parameters, result)) return result;
    // Taken before the first edit; both the test for a real change and the one for the read
    // request size compare with this copy.
    const ParametersBuffer sensed = parameters;
    bool changed = false;
    ApplySwitches(*this, parameters,
                  {kLenientSwitches[0], kLenientSwitches[1], kLenientSwitches[2]}, changed);
    if (HasAttribute(ATTR_NAME_ELEVATOR_SORT)) {
        // 0 sorts.
        WriteField(parameters, Place::ControllerParameters<"bElevatorState">(),
                   GetAttributeString(ATTR_NAME_ELEVATOR_SORT) == ATTR_VALUE_ELEVATOR_SORT_ENABLED
                       ? 0
                       : 1);
        changed = true;
    }
    ApplySwitches(*this, parameters, {kLenientSwitchesAfterElevator[0]}, changed);
    // A depth text outside the table selects automatic, 0xFFFF, and is not reported as an invalid
    // argument.
    if (HasAttribute(ATTR_NAME_QUEUE_DEPTH)) {
        WriteField(parameters, Place::ControllerParameters<"wQueueDepth">(),
                   CodeOf(kQueueDepths, GetAttributeString(ATTR_NAME_QUEUE_DEPTH))
                       .value_or(kAutomaticQueueDepth));
        changed = true;
    }
    ApplySwitches(*this, parameters, {kLenientSwitchesAfterQueue[0], kLenientSwitchesAfterQueue[1]},
                  changed);
    // Without scheduler support the setting is ignored, and if nothing else was requested the
    // operation ends as unchanged. With support, an unlisted text writes 0, the code of the
    // default row.
    if (HasScheduler(c) && HasAttribute(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING)) {
        WriteField(parameters, Place::ControllerParameters<"wElevatorLatencySetting">(),
                   CodeOf(kLatencySettings,
                          GetAttributeString(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING))
                       .value_or(0));
        changed = true;
    }
    if (checked.dcache) {
        WriteField(parameters, Place::ControllerParameters<"bDcacheErrorHandling">(),
                   *checked.dcache);
        changed = true;
    }
    if (checked.icache) {
        WriteField(parameters, Place::ControllerParameters<"bIcacheErrorHandling">(),
                   *checked.icache);
        changed = true;
    }
    // CheckAdvancedArguments has already refused texts other than the two known ones, so a false
    // comparison here can only mean clearText.
    for (const StrictSwitch& s : kStrictSwitches) {
        if (!HasAttribute(s.name)) continue;
        WriteBits(parameters, s.field(), s.mask, GetAttributeString(s.name) == s.setText);
        changed = true;
    }
    if (HasAttribute(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS)) {
        // 0 reports the errors.
        WriteField(parameters, Place::ControllerParameters<"bPrebootHealthReporting">(),
                   GetAttributeString(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS) ==
                           ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_TRUE
                       ? 0
                       : 1);
        changed = true;
    }
    // What the controller holds already, read in this write, is not written again: a form
    // submitted as it opened sends nothing and says so.
    changed = changed && !Held::Same(parameters, sensed);
    // The delay is not part of the parameter block, so it has its own read, its own change flag
    // and its own command.
    bool mnpChanged = false;
    if (checked.mnpDelay) {
        SenseControllerCommand<SenseMNPStatusTrait> mnp;
        // This read comes before the first write, so when it fails the operation returns with the
        // controller still unchanged.
        if (!Held::ReadInWrite(mnp, controller, result)) return result;
        const auto& status = mnp.GetBuffer();
        mnpChanged =
            !Held::Same(*checked.mnpDelay,
                        static_cast<std::uint16_t>(Place::Read(
                            status.Bytes(), status.ByteSize(),
                            StructureCatalogue::CatalogueField<"MNP_STATUS", "wMNPDelay">())));
    }
    // Compared with the sensed copy and not yet written into parameters, because the override goes
    // out in a command of its own below. For that reason it does not count in changed either.
    const bool mrrsChanged =
        checked.readRequestSize &&
        *checked.readRequestSize !=
            ReadField(sensed, Place::ControllerParameters<"bPCIeMRRSOverride">());
    // Reached only after all three comparisons, so one differing value is enough to go on.
    if (!changed && !mnpChanged && !mrrsChanged) return Core::NothingChanged(kSettingsKept);
    if (changed) SetParameters(controller, parameters, result);

    // Each further command depends on the success of the one before. A failure stops the sequence,
    // but what was already sent stays in effect.
    if (mnpChanged && result.IsSuccess()) {
        using DelaySet = SetControllerCommand<SetMNPDelayTrait>;
        DelaySet::Buffer delay(std::uint64_t{SetMNPDelayTrait::kSize});
        // Writes the delay into the first two bytes; its upper limit of 1440 fits there.
        Place::Write(delay.Bytes(), delay.ByteSize(), 0, 2, *checked.mnpDelay);
        DelaySet set(delay);
        ExecuteAndReport(set, &controller, result);
    }
    if (mrrsChanged && result.IsSuccess()) {
        // The buffer still holds the edits sent by the first SetParameters, so this second write
        // repeats them and adds the override. Starting from the sensed copy instead would put the
        // old values back.
        WriteField(parameters, Place::ControllerParameters<"bPCIeMRRSOverride">(),
                   *checked.readRequestSize);
        SetParameters(controller, parameters, result);
    }
    return result;
}

// Builds the tree the page is drawn from: a performance profile class with two or three profile
// instances, followed by separate classes for the remaining parameters. It works from the device's
// attributes and sends no command.
Common::shared_ptr<Core::Capability> WriteManageAdvancedControllerParameters::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace AdvancedParametersDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    // Without a device the caller gets an empty capability, not a null pointer.
    if (!device) return root;
    const Core::Device& c = *device;
    const auto has = [&](const char* name) { return c.HasAttribute(name); };
    const auto text = [&](const char* name) { return c.GetAttributeString(name); };
    const bool vod = HasVod(c);
    const bool scheduler = HasScheduler(c);

    // The values the controller has now. They fill the custom profile and are what the other two
    // presets are compared with.
    Preset custom;
    custom.hasDegraded = has(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION);
    custom.degraded = c.AttributeEquals(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION,
                                        ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED);
    custom.elevator = c.AttributeEquals(ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_ENABLED);
    custom.hasRepair = has(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY);
    custom.repair = c.AttributeEquals(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY,
                                      ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED);
    custom.hasQueue = has(ATTR_NAME_QUEUE_DEPTH);
    custom.queue = text(ATTR_NAME_QUEUE_DEPTH);
    custom.hasMnp = has(ATTR_NAME_MNP_DELAY);
    custom.mnp = text(ATTR_NAME_MNP_DELAY);
    custom.hasScheduler = scheduler;
    if (scheduler) custom.scheduler = text(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING);

    // Starts as a copy so that the has flags carry over, then replaces each value. The same holds
    // for the VOD preset below.
    Preset standard = custom;
    standard.degraded = false;
    standard.elevator = true;
    standard.repair = false;
    standard.queue = ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC;
    standard.mnp = kDefaultMnpDelay;
    standard.scheduler = ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT;
    Preset vodPreset = custom;
    vodPreset.degraded = true;
    vodPreset.elevator = false;
    vodPreset.repair = true;
    vodPreset.queue = ATTR_VALUE_QUEUE_DEPTH_16;
    // The semicolon is part of the macro's argument, which is why none follows. The delay is text,
    // like kDefaultMnpDelay, because matches compares strings.
    KVT_GCC12_BOGUS_RESTRICT(vodPreset.mnp = "0";)
    vodPreset.scheduler = ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50;

    // The controller matches a preset where every parameter it has holds the preset's value.
    const auto matches = [&](const Preset& p) {
        // A parameter the controller lacks is skipped, not counted as a mismatch. With default
        // values everywhere and no queue depth attribute, the default profile still matches; a
        // delay of "30" on a controller that has the delay rules it out.
        return (!custom.hasDegraded || custom.degraded == p.degraded) &&
               custom.elevator == p.elevator && (!custom.hasRepair || custom.repair == p.repair) &&
               (!custom.hasQueue || custom.queue == p.queue) &&
               (!custom.hasMnp || custom.mnp == p.mnp) &&
               (!scheduler || custom.scheduler == p.scheduler);
    };
    const bool isDefault = matches(standard);
    // Without VOD support this stays false even when the values happen to agree, so the custom
    // profile takes the current mark and the class does not end up without one.
    const bool isVod = vod && matches(vodPreset);

    const auto profile = NewClass(ATTR_NAME_PERFORMANCE_PROFILE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                  ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const auto add = [&](const Common::shared_ptr<Core::Capability>& instance) {
        Core::CapabilitySubscriber::AddCapability(profile, instance);
    };
    add(MakePerformanceProfileInstance(ATTR_VALUE_PERFORMANCE_PROFILE_DEFAULT, true, isDefault,
                                       standard));
    if (vod)
        add(MakePerformanceProfileInstance(ATTR_VALUE_PERFORMANCE_PROFILE_VOD, false, isVod,
                                           vodPreset));
    // Current exactly when neither of the others is. It carries the controller's own values, so
    // the page can show a mixture that fits no preset.
    add(MakePerformanceProfileInstance(ATTR_VALUE_PERFORMANCE_PROFILE_CUSTOM, false,
                                       !isDefault && !isVod, custom));
    Core::CapabilitySubscriber::AddCapability(root, profile);

    const auto current = [&](const char* name, const char* value) {
        return c.AttributeEquals(name, value);
    };
    if (current(ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING,
                ATTR_VALUE_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING_TRUE))
        AddTwoWay(root, ATTR_NAME_RAID1_WRITE_BUFFERING, ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE,
                  false,
                  current(ATTR_NAME_RAID1_WRITE_BUFFERING, ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE),
                  ATTR_VALUE_RAID1_WRITE_BUFFERING_FALSE);
    if (current(ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL,
                ATTR_VALUE_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL_TRUE))
        AddTwoWay(root, ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION,
                  ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE, false,
                  current(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION,
                          ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE),
                  ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_FALSE);
    // This class and the coalescing class after it have no support test and are added for any
    // device.
    AddTwoWay(root, ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS,
              ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED, false,
              current(ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS,
                      ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED),
              ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_DISABLED);
    // The one class directly under root built by AddTwoWay whose first text is the default. The
    // attribute speaks of coalescing being on, while the bit written for it is inverted.
    AddTwoWay(
        root, ATTR_NAME_FIRMWARE_REQUEST_COALESCING, ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE,
        true,
        current(ATTR_NAME_FIRMWARE_REQUEST_COALESCING, ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE),
        ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_FALSE);
    // Goes through the instruction cache first and the data cache second, which fixes the order of
    // the two nodes.
    for (const bool dataCache : {false, true}) {
        if (!IsCacheErrorHandlingConfigurable(c, dataCache)) continue;
        const char* name = dataCache ? ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE
                                     : ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE;
        const auto node =
            NewClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_OPEN);
        SetLimits(node, "255", "0");
        // The cast keeps the low byte, which matches the 0 to 255 range of the node. The single
        // instance is current and carries no default mark.
        AddInstance(node,
                    Core::AttributeValue(static_cast<std::uint8_t>(c.GetAttributeAsUInt16(name))),
                    false, true);
        Core::CapabilitySubscriber::AddCapability(root, node);
    }
    if (c.IsAttributeTrue(ATTR_NAME_PERSISTENT_EVENT_LOG_POLICY_CHANGE_SUPPORTED))
        AddTwoWay(root, ATTR_NAME_PERSISTENT_LOGGING_POLICY,
                  ATTR_VALUE_PERSISTENT_LOGGING_POLICY_MORE_RECENT_OCCURRED, false,
                  current(ATTR_NAME_PERSISTENT_LOGGING_POLICY,
                          ATTR_VALUE_PERSISTENT_LOGGING_POLICY_MORE_RECENT_OCCURRED),
                  ATTR_VALUE_PERSISTENT_LOGGING_POLICY_LEAST_RECENT_CONSUMED);
    if (c.IsAttributeTrue(ATTR_NAME_SPINDOWN_SPARES_SUPPORTED))
        AddTwoWay(
            root, ATTR_NAME_SPINDOWN_SPARES_POLICY, ATTR_VALUE_SPINDOWN_SPARES_POLICY_ENABLED,
            false,
            current(ATTR_NAME_SPINDOWN_SPARES_POLICY, ATTR_VALUE_SPINDOWN_SPARES_POLICY_ENABLED),
            ATTR_VALUE_SPINDOWN_SPARES_POLICY_DISABLED);
    // Needs the size attribute as well as the support flag; visit tests the support flag alone
    // before it accepts a size.
    if (c.IsAttributeTrue(ATTR_NAME_MPS_MRRS_SUPPORTED) &&
        has(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE)) {
        const auto node =
            NewClass(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                     ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        const std::uint64_t code =
            static_cast<std::uint8_t>(c.GetAttributeAsUInt16(ATTR_NAME_PCIE_MRRS_OVERRIDE));
        for (const AdvancedChoice& row : kReadRequestSizes)
            AddInstance(node, Core::AttributeValue(row.text), row.code == code, row.code == code);
        Core::CapabilitySubscriber::AddCapability(root, node);
    }
    if (c.IsAttributeTrue(ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED)) {
        // One flag drives both marks, so exactly one of the two instances is current.
        const bool reports = c.IsAttributeTrue(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS);
        const auto node =
            NewClass(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS, ATTR_VALUE_INSTANCE_TYPE_STRING,
                     ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        AddInstance(node, Core::AttributeValue(ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_FALSE),
                    false, !reports);
        AddInstance(node, Core::AttributeValue(ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_TRUE), false,
                    reports);
        Core::CapabilitySubscriber::AddCapability(root, node);
    }
    return root;
}

}  // namespace Operations
