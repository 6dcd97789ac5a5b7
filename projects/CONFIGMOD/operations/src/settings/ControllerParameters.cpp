// The everyday controller settings: CONTROLLER_PARAMETERS fields and the surface analysis delay.

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace ControllerParametersDetail {

namespace {

using namespace Settings;
namespace Place = Schema::Field;

// Offers the settings of one controller as a capability tree and writes the chosen ones back. A
// filter decides whether the operation applies, GetCapability builds the choices from the
// controller's attributes, and visit carries out a request. In visit the arguments are checked
// first, then the parameter block is read, a copy of it edited and compared with what was read,
// and only real differences are sent. Surface analysis settings travel in a command of their own,
// with their own read and comparison. The support tests and limits at the top serve both the offer
// and the write, so the two sides agree.
constexpr std::uint64_t kMaxPostPromptTimeout = 255;
// The same span as the limit in seconds below, in tenths: 30 seconds are 300 tenths. Change both
// together, or one way of giving the delay would accept what the other refuses.
constexpr std::uint64_t kMaxSurfaceDelayTenths = 300;
constexpr std::uint64_t kMaxSurfaceDelaySeconds = 30;
constexpr std::uint8_t kDefaultPostPromptTimeout = 15;

// Ties one priority text to two bytes: the one written when the controller supports rapid rebuild
// and the one written when it does not.
struct RebuildPriorityRow {
    const char* text;
    std::uint8_t rapid;
    std::uint8_t plain;
};
// The lookup stops at the first matching text. The column matters as much as the row: the rapid
// medium text gives 72 in rapid mode but 64 in plain mode, while plain high gives 118 in both.
constexpr RebuildPriorityRow kRebuildPriorities[] = {
    {ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH, 118, 64},
    {ATTR_VALUE_REBUILD_PRIORITY_HIGH, 118, 118},
    {ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM_HIGH, 76, 64},
    {ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM, 72, 64},
    {ATTR_VALUE_REBUILD_PRIORITY_MEDIUM, 72, 64},
    {ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW, 64, 64},
    {ATTR_VALUE_REBUILD_PRIORITY_LOW, 0, 0},
};
// Any other text: the byte of each mode's default instance.
constexpr std::uint8_t kRebuildFallbackRapid = 118;
// Matches the medium text, which GetCapability marks as the plain default, just as 118 matches
// rapid high, the rapid default. A change of default there has to be carried over to these two
// values.
constexpr std::uint8_t kRebuildFallbackPlain = 64;

// Selects the list of texts offered, the column of the priority table and the way the held byte is
// decoded. These must follow the same answer, or a text offered would be written as a byte of the
// other mode.
bool HasRapidRebuild(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_RAPID_REBUILD_SUPPORTED,
                                      ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE);
}
// Has two effects: the filter drops its demand for a configured controller, and the right PHY
// setting is both offered and written.
bool SwitchesRightPhys(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED,
                                      ATTR_VALUE_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED_TRUE);
}
bool HasParallelScans(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED,
                                      ATTR_VALUE_PARALLEL_SURFACE_SCAN_SUPPORTED_TRUE);
}

// Never fails: a text outside the table takes the fallback of the mode, so a misspelt priority is
// not reported from here.
std::uint8_t RebuildPriorityByte(const std::string& text, bool rapid) {
    for (const RebuildPriorityRow& row : kRebuildPriorities)
        if (text == row.text) return rapid ? row.rapid : row.plain;
    return rapid ? kRebuildFallbackRapid : kRebuildFallbackPlain;
}

// Low has no test of its own. It and any unrecognised text come out as 0, unlike the rebuild
// priority, which falls back to its default byte.
std::uint8_t ExpandPriorityByte(const std::string& text) {
    if (text == ATTR_VALUE_EXPAND_PRIORITY_HIGH) return 118;
    if (text == ATTR_VALUE_EXPAND_PRIORITY_MEDIUM) return 64;
    return 0;
}

// Gathers the answers of several filters into one. Because the configured controller test is
// conditional here, GetCapability has to repeat it before it offers the settings that depend on
// it.
class WriteManageControllerParametersFilter : public Core::Filter {
public:
    // The pointer is tested before the right PHY check dereferences it, so a null device passes
    // through the first two filters only.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), device);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        // A controller that switches its right PHYs is set up without logical drives as well.
        if (device && !SwitchesRightPhys(*device))
            ConfigFilterShape::Chain(answer, FilterConfiguredController(), device);
        return answer;
    }
};

// The numbers the surface analysis command carries, checked before anything is sent: the delay in
// tenths of a second (absent: the controller's own), the parallel scan count (0: the controller's
// own).
struct SurfaceArguments {
    // Starts as "an argument was given"; visit later narrows it to "the command would change
    // something".
    bool send = false;
    // In tenths whichever argument it came from. It may stay empty until SurfaceSettingsChange
    // fills it, and must not be dereferenced before that.
    std::optional<std::uint16_t> delay;
    // One byte wide, so the count asked for has to be clamped before it is stored.
    std::uint8_t parallel = 0;
};

// Refusals are recorded in result, not in the returned value: send can be true although a number
// was refused. The caller has to test result before it uses the arguments.
SurfaceArguments CheckSurfaceArguments(const Core::DeviceOperation& operation,
                                       const Core::Device& controller,
                                       Core::OperationReturn& result) {
    SurfaceArguments surface;
    const bool extended = operation.HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED);
    const bool seconds = operation.HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY);
    const bool count = operation.HasAttribute(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT);
    surface.send = extended || seconds || count;
    // The value in tenths wins when both delays are given, and the one in seconds is then not even
    // checked. With 25 tenths and 10 seconds the delay is 25.
    if (extended) {
        if (const auto v = NumericArgument(operation, ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED,
                                           kMaxSurfaceDelayTenths, true, result))
            surface.delay = static_cast<std::uint16_t>(*v);
    } else if (seconds) {
        // Seconds become tenths here, so 3 is stored as 30. The upper limit of 30 gives 300, which
        // fits the 16-bit field.
        if (const auto v = NumericArgument(operation, ATTR_NAME_SURFACE_ANALYSIS_DELAY,
                                           kMaxSurfaceDelaySeconds, true, result))
            surface.delay = static_cast<std::uint16_t>(*v * 10);
    }
    if (count) {
        // No upper limit is enforced at this point, because a count that is too high is lowered to
        // the controller's maximum below instead of being refused.
        const auto given = NumericArgument(operation, ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT,
                                           UINT64_MAX, true, result);
        // Without parallel scan support or a known maximum the count stays 0, which leaves the
        // controller's own in force. The number is still checked, and send stays true until the
        // comparison with the held settings.
        if (given && HasParallelScans(controller) &&
            controller.HasAttribute(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT)) {
            // Only the low byte of the maximum is kept, so the clamped result fits the one-byte
            // count.
            const std::uint64_t most = static_cast<std::uint8_t>(
                controller.GetAttributeAsUInt16(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT));
            // With a maximum of 8, a request for 20 gives 8, 5 stays 5 and 0 becomes 1. Zero
            // cannot be passed on, since in this field it means that no count was chosen.
            surface.parallel = static_cast<std::uint8_t>(*given > most ? most
                                                         : *given == 0 ? 1
                                                                       : *given);
        }
    }
    return surface;
}

// The surface analysis settings the controller runs with, read in the write: whether the surface
// command asked for would change them (a delay not given is the controller's own).
bool SurfaceSettingsChange(Schema::ArrayController& controller, SurfaceArguments& surface,
                           Core::OperationReturn& result) {
    // Static storage is required because the array is used as a template argument.
    static constexpr char kSurface[] = "SURFACE_STATUS";
    SenseControllerCommand<SenseSurfaceStatusTrait> read;
    // A failed read returns false as well, so false means "no change" only after the caller has
    // found result successful.
    if (!Held::ReadInWrite(read, controller, result)) return false;
    const auto& status = read.GetBuffer();
    const auto heldDelay = static_cast<std::uint16_t>(
        Schema::Field::Read(status.Bytes(), status.ByteSize(),
                            StructureCatalogue::CatalogueField<kSurface, "wSurfaceDelay">()));
    const auto heldScans = static_cast<std::uint8_t>(Schema::Field::Read(
        status.Bytes(), status.ByteSize(),
        StructureCatalogue::CatalogueField<kSurface, "bCurrentParallelScanLimit">()));
    // Fills the caller's structure, not a local copy: after this line the delay has a value, and
    // visit relies on that when it sends. A delay filled in here equals the held one, so only the
    // scan count can still make a difference.
    if (!surface.delay) surface.delay = heldDelay;
    // A count of 0 is left out of the comparison, as it would otherwise look like a change. With
    // 30 tenths and 4 scans held, asking for 4 scans alone gives false, and asking for 8 gives
    // true with the delay still 30.
    return !Held::Same(*surface.delay, heldDelay) ||
           (surface.parallel != 0 && !Held::Same(surface.parallel, heldScans));
}

// The current text is matched against the values offered. If it equals none of them, no instance
// is marked current. The pointers are only read during the call, so callers may pass the text of a
// temporary string.
void AddChoice(const Common::shared_ptr<Core::Capability>& root, const char* name,
               const char* current, std::initializer_list<const char*> values,
               const char* defaultValue) {
    const auto node =
        NewClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // The conversion to std::string makes the comparison one of characters; two plain pointers
    // would be compared by address.
    for (const char* value : values)
        AddInstance(node, Core::AttributeValue(value), std::string(value) == defaultValue,
                    std::string(value) == current);
    Core::CapabilitySubscriber::AddCapability(root, node);
}

// A two-way choice whose first value is current when the controller reports it and whose second
// is current otherwise.
void AddSwitch(const Common::shared_ptr<Core::Capability>& root, const Core::Device& controller,
               const char* name, const char* on, const char* off, bool onIsDefault) {
    const bool isOn = controller.AttributeEquals(name, on);
    const auto node =
        NewClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // The second instance negates both flags of the first, so exactly one of the pair is the
    // default and exactly one is current.
    AddInstance(node, Core::AttributeValue(on), onIsDefault, isOn);
    AddInstance(node, Core::AttributeValue(off), !onIsDefault, !isOn);
    Core::CapabilitySubscriber::AddCapability(root, node);
}

// A time class whose current value shows once when it is the default, else before the default.
void AddDelayClass(const Common::shared_ptr<Core::Capability>& root, const char* name,
                   const std::string& current, std::uint16_t defaultValue, std::uint16_t maximum) {
    const auto node = NewClass(name, ATTR_VALUE_INSTANCE_TYPE_TIME, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    // The maximum comes before the minimum in this call.
    SetLimits(node, Common::UInt16ToString(maximum), "0");
    const std::string fallback = Common::UInt16ToString(defaultValue);
    // The comparison is between texts. With a default of 3, a current "3" gives one instance
    // carrying both flags, while "10" gives "10" as current followed by "3" as default.
    if (current == fallback) {
        AddInstance(node, Core::AttributeValue(fallback), true, true);
    } else {
        AddInstance(node, Core::AttributeValue(current), false, true);
        AddInstance(node, Core::AttributeValue(fallback), true, false);
    }
    Core::CapabilitySubscriber::AddCapability(root, node);
}

}  // namespace

}  // namespace ControllerParametersDetail

WriteManageControllerParameters::WriteManageControllerParameters() : Core::DeviceOperation(7) {}
WriteManageControllerParameters::~WriteManageControllerParameters() = default;

Common::shared_ptr<Core::Filter> WriteManageControllerParameters::pFilterImpl() const {
    using namespace ControllerParametersDetail;
    // Each call makes a new filter, owned by the returned pointer.
    return Common::shared_ptr<Core::Filter>(new WriteManageControllerParametersFilter());
}

Common::shared_ptr<Core::Capability> WriteManageControllerParameters::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ControllerParametersDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    // A null device or one of another type gives a null pointer here and ends in an empty root,
    // not in an error.
    auto* controller = dynamic_cast<Schema::ArrayController*>(device.Get());
    if (!controller) return root;
    const Core::Device& c = *controller;
    const auto text = [&](const char* name) { return c.GetAttributeString(name); };

    // The operation's filter lets a controller that switches its right PHYs through without this
    // test. Such a controller, when not configured, skips the whole block and can still be offered
    // the switches after it.
    if (FilterConfiguredController().Apply(device).IsAvailable()) {
        if (controller->GetTransformationCacheSize() != 0 ||
            controller->IsPowerlessTransformationSupported())
            AddChoice(root, ATTR_NAME_EXPAND_PRIORITY, text(ATTR_NAME_EXPAND_PRIORITY).c_str(),
                      {ATTR_VALUE_EXPAND_PRIORITY_HIGH, ATTR_VALUE_EXPAND_PRIORITY_MEDIUM,
                       ATTR_VALUE_EXPAND_PRIORITY_LOW},
                      ATTR_VALUE_EXPAND_PRIORITY_MEDIUM);
        const std::string rebuild = text(ATTR_NAME_REBUILD_PRIORITY);
        // The texts of the two lists are separate sets, and each has its own default: rapid high
        // in one, medium in the other.
        if (HasRapidRebuild(c))
            AddChoice(
                root, ATTR_NAME_REBUILD_PRIORITY, rebuild.c_str(),
                {ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH,
                 ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM_HIGH,
                 ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM, ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW},
                ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH);
        else
            AddChoice(root, ATTR_NAME_REBUILD_PRIORITY, rebuild.c_str(),
                      {ATTR_VALUE_REBUILD_PRIORITY_HIGH, ATTR_VALUE_REBUILD_PRIORITY_MEDIUM,
                       ATTR_VALUE_REBUILD_PRIORITY_LOW},
                      ATTR_VALUE_REBUILD_PRIORITY_MEDIUM);

        const auto post = NewClass(ATTR_NAME_POST_PROMPT_TIMEOUT, ATTR_VALUE_INSTANCE_TYPE_TIME,
                                   ATTR_VALUE_INSTANCE_RANGE_OPEN);
        SetLimits(post, Common::UInt8ToString(kMaxPostPromptTimeout), "0");
        // A class holds one instance per value: a current value equal to the default is both.
        const std::string postDefault = Common::UInt8ToString(kDefaultPostPromptTimeout);
        const std::string postCurrent = text(ATTR_NAME_POST_PROMPT_TIMEOUT);
        // A current value of "30" is added ahead of the default "15". A current "15" skips this
        // step, and the single instance added next carries both flags.
        if (postCurrent != postDefault)
            AddInstance(post, Core::AttributeValue(postCurrent), false, true);
        AddInstance(post, Core::AttributeValue(postDefault), true, postCurrent == postDefault);
        Core::CapabilitySubscriber::AddCapability(root, post);

        if (c.HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY)) {
            const bool update =
                c.AttributeEquals(ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE,
                                  ATTR_VALUE_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE_TRUE);
            // The default depends on the firmware: 15 seconds if surface analysis needs an update,
            // otherwise 3. The class in tenths derives its default from the same number, giving
            // 150 or 30.
            const std::uint16_t seconds = update ? 15 : 3;
            AddDelayClass(root, ATTR_NAME_SURFACE_ANALYSIS_DELAY,
                          text(ATTR_NAME_SURFACE_ANALYSIS_DELAY), seconds, kMaxSurfaceDelaySeconds);
            AddDelayClass(root, ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED,
                          text(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED),
                          static_cast<std::uint16_t>(seconds * 10), kMaxSurfaceDelayTenths);
        }
        if (HasParallelScans(c) && c.HasAttribute(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT) &&
            c.HasAttribute(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT)) {
            const auto scans =
                NewClass(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT,
                         ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_OPEN);
            // The minimum of 1 agrees with CheckSurfaceArguments, which raises a requested 0 to 1.
            SetLimits(scans, text(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT), "1");
            AddInstance(scans,
                        Core::AttributeValue(text(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT)),
                        false, true);
            AddInstance(scans, Core::AttributeValue("1"), true, false);
            Core::CapabilitySubscriber::AddCapability(root, scans);
        }
        // Mirrors the check in visit, which refuses this argument on a controller with drive write
        // cache policy support.
        if (c.HasAttribute(ATTR_NAME_DRIVE_WRITE_CACHE) &&
            !c.IsAttributeTrue(ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT))
            AddSwitch(root, c, ATTR_NAME_DRIVE_WRITE_CACHE, ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED,
                      ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED, false);
    }
    // From here on the switches do not depend on the controller being configured, only on the
    // support attribute of each.
    if (SwitchesRightPhys(c))
        AddSwitch(root, c, ATTR_NAME_RIGHT_PHYS_ENABLED, ATTR_VALUE_RIGHT_PHYS_ENABLED_TRUE,
                  ATTR_VALUE_RIGHT_PHYS_ENABLED_FALSE, false);
    if (c.IsAttributeTrue(ATTR_NAME_LOOK_FOR_SPARES_DURING_LOAD_SWITCH_SUPPORTED))
        AddSwitch(root, c, ATTR_NAME_LOOK_FOR_MISSING_SPARES_AT_BOOT,
                  ATTR_VALUE_LOOK_FOR_MISSING_SPARES_AT_BOOT_TRUE,
                  ATTR_VALUE_LOOK_FOR_MISSING_SPARES_AT_BOOT_FALSE, true);
    if (c.IsAttributeTrue(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED))
        AddSwitch(root, c, ATTR_NAME_NOTIFY_DRIVER_ON_EVENT, ATTR_VALUE_NOTIFY_DRIVER_ON_EVENT_TRUE,
                  ATTR_VALUE_NOTIFY_DRIVER_ON_EVENT_FALSE, false);
    return root;
}

// Works on two copies of the parameter block: held stays as read, and parameters takes the edits.
// Their difference decides whether the block is written at all.
Core::OperationReturn WriteManageControllerParameters::visit(Schema::ArrayController& controller) {
    using namespace ControllerParametersDetail;
    Core::OperationReturn result;
    const Core::Device& c = controller;
    const auto given = [&](const char* name) { return HasAttribute(name); };
    const auto text = [&](const char* name) { return GetAttributeString(name); };

    // Every argument is checked before the first command, so a refusal changes nothing.
    std::optional<std::uint64_t> postTimeout;
    if (given(ATTR_NAME_POST_PROMPT_TIMEOUT))
        // Its leading number: the command line passes the text as typed ("12s").
        postTimeout = LeadingNumericArgument(*this, ATTR_NAME_POST_PROMPT_TIMEOUT,
                                             kMaxPostPromptTimeout, false, result);
    // Checked only while result is still successful, so an earlier refusal is not overwritten. The
    // argument is refused whatever its value, even if it equals the present setting.
    if (result.IsSuccess() && given(ATTR_NAME_DRIVE_WRITE_CACHE) &&
        c.IsAttributeTrue(ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_DRIVE_WRITE_CACHE);
    SurfaceArguments surface;
    if (result.IsSuccess()) surface = CheckSurfaceArguments(*this, c, result);
    // The one exit for refused arguments. It has to stay ahead of the first read, which already
    // sends a command to the controller.
    if (!result.IsSuccess()) return result;

    ParametersBuffer held;
    if (!SenseParameters(controller, held, result)) return result;
    // Every setting given is written into the block the controller holds, read just now: one
    // given as the controller has it leaves its bytes as they are, whatever the tree shows.
    ParametersBuffer parameters = held;
    // Empty when the argument was not given, which leaves the held byte alone. A timeout of 0 is a
    // real value and is written.
    if (postTimeout)
        WriteField(parameters, Place::ControllerParameters<"bPOSTPromptTimeout">(), *postTimeout);
    // A priority stands for several bytes: one the byte held reads as (decoded as the controller
    // read decodes it, for a configured controller) keeps that byte.
    const bool rapid = HasRapidRebuild(c);
    const auto& expand = Place::ControllerParameters<"bExpandPriority">();
    const std::uint8_t heldExpand = static_cast<std::uint8_t>(ReadField(held, expand));
    // The comparison is between texts because the held byte may differ from the one
    // ExpandPriorityByte gives for the same text. Writing it regardless would count as a change
    // when the user asked for none.
    if (given(ATTR_NAME_EXPAND_PRIORITY) &&
        !Held::Same(text(ATTR_NAME_EXPAND_PRIORITY), ExpandPriorityText(1, &heldExpand)))
        WriteField(parameters, expand, ExpandPriorityByte(text(ATTR_NAME_EXPAND_PRIORITY)));
    const auto& rebuild = Place::ControllerParameters<"bRebuildPriority">();
    const std::uint8_t heldRebuild = static_cast<std::uint8_t>(ReadField(held, rebuild));
    // The same rule as for the expand priority, except that the mode takes part in both decoding
    // and encoding. On a rapid controller a differing request for rapid medium writes 72.
    if (given(ATTR_NAME_REBUILD_PRIORITY) &&
        !Held::Same(text(ATTR_NAME_REBUILD_PRIORITY), RebuildPriorityText(rapid, 1, &heldRebuild)))
        WriteField(parameters, rebuild,
                   RebuildPriorityByte(text(ATTR_NAME_REBUILD_PRIORITY), rapid));
    // Only the enabled text sets the bit; any other text clears it.
    if (given(ATTR_NAME_DRIVE_WRITE_CACHE))
        WriteBits(parameters, Place::ControllerParameters<"bDriveConfigurationFlags">(), 0x01,
                  text(ATTR_NAME_DRIVE_WRITE_CACHE) == ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED);
    // Three settings share this field, each with its own mask: 0x20, 0x200 and 0x4000. They are
    // applied one after another to the same copy, so several can be changed in one write.
    const auto& nvram = Place::ControllerParameters<"dwMoreNVRAMFlags">();
    // Without the support attribute the setting is passed over without an error. If nothing else
    // was asked for, the operation then ends as nothing changed.
    if (given(ATTR_NAME_RIGHT_PHYS_ENABLED) && SwitchesRightPhys(c))
        WriteBits(parameters, nvram, 0x20,
                  text(ATTR_NAME_RIGHT_PHYS_ENABLED) == ATTR_VALUE_RIGHT_PHYS_ENABLED_TRUE);
    // The bit tells the controller not to look, as the controller read publishes it.
    if (given(ATTR_NAME_LOOK_FOR_MISSING_SPARES_AT_BOOT) &&
        c.IsAttributeTrue(ATTR_NAME_LOOK_FOR_SPARES_DURING_LOAD_SWITCH_SUPPORTED))
        WriteBits(parameters, nvram, 0x200,
                  text(ATTR_NAME_LOOK_FOR_MISSING_SPARES_AT_BOOT) ==
                      ATTR_VALUE_LOOK_FOR_MISSING_SPARES_AT_BOOT_FALSE);
    // Tested against the false text, so any other text turns notification on. The right PHY switch
    // works the other way round and needs its exact true text.
    if (given(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT) &&
        c.IsAttributeTrue(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED))
        WriteBits(
            parameters, nvram, 0x4000,
            text(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT) != ATTR_VALUE_NOTIFY_DRIVER_ON_EVENT_FALSE);
    // The fields above are the controller's own: no device below it shows them.
    const bool changed = !Held::Same(parameters, held);
    // The surface settings are read only when one was asked for. The result is tested straight
    // afterwards, before either write, so a failed read leaves the controller untouched.
    if (surface.send) {
        surface.send = SurfaceSettingsChange(controller, surface, result);
        if (!result.IsSuccess()) return result;
    }
    if (!changed && !surface.send) return Core::NothingChanged(kSettingsKept);
    // The whole block is sent, including the bytes no setting touched. That is why the edits start
    // from the block just read and not from an empty one.
    if (changed) SetOwnParameters(controller, parameters, result);
    // The delay can be dereferenced because send is true only after SurfaceSettingsChange has
    // filled it. A request for a scan count alone therefore repeats the held delay.
    if (surface.send) SendSurfaceDelay(controller, *surface.delay, surface.parallel, result);
    return result;
}

}  // namespace Operations
