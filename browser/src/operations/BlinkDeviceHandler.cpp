/*
 * Builds the page that asks how a device's identification LEDs should blink, and carries out its
 * submission. Both steps work on the first id in the shared globals' OperationDeviceIds, so that
 * list has to be filled beforehand. The controls depend on the device: a controller offers a
 * choice of drives, an array a choice of drive kinds, and other devices a duration alone.
 * Execution turns the submitted pairs into a device list and a duration option, passes both to the
 * LED manager, and then words its note from what the manager says it last blinked.
 */
#include "browser/src/operations/BlinkDeviceHandler.h"

#include <string>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/SortListBuilders.h"

namespace KVTSAL {

namespace {

using LED = KVTSAL_PRIVATE::_SALLEDManager;

// The page's durations, in the order of the LED manager's options 1 to 5.
constexpr const char* kDurations[] = {"ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_DEFAULT",
                                      "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TERMINATE",
                                      "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME1",
                                      "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME4",
                                      "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME24"};
// Has no row in kKinds, so KindMaskOf lets it fall through to 255.
constexpr char kAllKinds[] = "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_SET_ALL";

// The bits are distinct powers of two, so several kinds fit in one mask: data and spare drives
// together are 2 | 4 = 6.
struct KindRow {
    std::uint32_t bit;
    const char* name;
};
// Row order is the order in which the kinds are listed on an array's page, not the order of the
// bits. The first kind listed becomes the default when the choice for all kinds is not offered.
constexpr KindRow kKinds[] = {{2, "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_SET_DATA"},
                              {4, "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_SET_SPARE"},
                              {8, "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_SET_TRANSIENT"},
                              {1, "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_SET_UNASSIGNED"}};

// A null device is of no type, so callers can test the result of a failed lookup directly.
bool IsType(const Core::DevicePtr& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

// Takes the first selected id alone; with no ids the result is a null pointer, which
// GetOperationDetails and ExecuteOperation let IsType absorb.
Core::DevicePtr TargetDevice() {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    if (globals.OperationDeviceIds.Empty()) return Core::DevicePtr();
    return globals.deviceManager.FindDevice(globals.OperationDeviceIds[0]);
}

// The control comes back without values. The caller has to fill Values before it calls SetDefault,
// which reads from them.
OperationControl IdentifyRadioControl(const std::string& name) {
    OperationControl control;
    control.Name = name;
    control.Label = name;
    control.AppendOperationAttribute("DATA_TYPE", "String");
    control.AppendOperationAttribute("CONTROL_TYPE", "Radio");
    return control;
}

// The index must be a valid position in control.Values. The default and the current value are set
// to the same entry, both as text and as position.
void SetDefault(OperationControl& control, std::size_t index) {
    const std::string value = control.Values[index];
    const std::string position = std::to_string(index);
    control.AddOperationAttribute("DEFAULT_VALUE", value);
    control.AddOperationAttribute("DEFAULT_VALUE_INDEX", position);
    control.AddOperationAttribute("CURRENT_VALUE", value);
    control.AddOperationAttribute("CURRENT_VALUE_INDEX", position);
}

// The kinds of an array's drives, from its associations.
std::uint32_t ArrayDriveKinds(const Core::DevicePtr& array) {
    // A transient drive can also be listed among the data drives, so the data kind is reported
    // only when there are more data drives than transient ones. Four data drives of which one is
    // transient give 8 | 2 = 10; if all four are transient, the mask is 8. CollectIdentifyDevices
    // draws the same line when it gathers data drives.
    const bool spares = array->HasAssociation(ASSOCIATION_SPARE_DRIVE);
    const std::size_t transient =
        AssociationDevices(array, ASSOCIATION_TRANSIENT_DATA_DRIVE).Size();
    std::uint32_t mask = (transient > 0 ? 8u : 0u) | (spares ? 4u : 0u);
    if (AssociationDevices(array, ASSOCIATION_DATA_DRIVE).Size() > transient) mask |= 2;
    return mask;
}

// Whether drives of the controller are identifying already.
bool DrivesIdentifying(const Core::DevicePtr& controller) {
    // A controller that lacks the read operation, or for which none can be created, counts as not
    // identifying, and the page then shows the plain controls.
    if (!controller->HasOperation(OPERATION_READ_DEVICE_LED_INFO)) return false;
    Common::shared_ptr<Core::DeviceOperation> read =
        controller->NewOperation(OPERATION_READ_DEVICE_LED_INFO);
    if (!read) return false;
    const Core::OperationReturn result = controller->PerformOperation(read);
    const std::string count = result.GetAttributeString(ATTR_NAME_NUM_DEVICES_IDENTIFYING);
    // The count arrives as text: a missing one and "0" both mean that nothing blinks, while "3"
    // gives true.
    return !count.empty() && count != "0";
}

// An unknown value leaves the duration chosen so far in place.
LED::LEDManagerDurationOption DurationOf(const std::string& value,
                                         LED::LEDManagerDurationOption current) {
    // Options start at 1 and the table at 0: the third entry, k = 2, becomes option 3. Reordering
    // kDurations would therefore change what is sent to the LED manager.
    for (std::size_t k = 0; k < sizeof kDurations / sizeof kDurations[0]; ++k)
        if (value == kDurations[k]) return static_cast<LED::LEDManagerDurationOption>(k + 1);
    return current;
}

// The kind bit of a submitted kind; 255 (the operation's own devices) for all and anything else.
std::uint32_t KindMaskOf(const std::string& value) {
    for (const KindRow& kind : kKinds)
        if (value == kind.name) return kind.bit;
    return 255;
}

// How long the LEDs blink, as the result note says it, in the order of the options 1 to 5.
constexpr const char* kDurationPhrases[] = {
    "STR_IDENTIFY_DURATION_DEFAULT", "STR_IDENTIFY_DURATION_TERMINATE",
    "STR_IDENTIFY_DURATION_TIME1", "STR_IDENTIFY_DURATION_TIME4", "STR_IDENTIFY_DURATION_TIME24"};

// The name the tree gives a drive, an array or a logical drive (its entry's label); empty for
// another device.
std::string TreeLabelOf(const Core::DevicePtr& device) {
    // The details are built just to read their label. For a null device or another type the entry
    // stays empty, so the loops find nothing.
    DetailsPage entry;
    if (IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        entry = BuildPhysicalDriveDetails(device, 0);
    else if (IsType(device, ATTR_VALUE_TYPE_ARRAY))
        entry = BuildArrayDetails(device, 0);
    else if (IsType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        entry = BuildLogicalDriveDetails(device, 0);
    for (const DetailsSection& section : entry)
        for (const auto& row : section.second)
            if (row.first == "LABEL") return row.second;
    return std::string();
}

// What blinks now and for how long: one drive, array or logical drive by its name in the tree,
// else how many devices.
std::string BlinkedNote(const Common::list<Core::DevicePtr>& blinked,
                        LED::LEDManagerDurationOption option) {
    // The subtraction is unsigned, so an option of 0 wraps to a huge number and is caught by the
    // range check below, as is anything above 5. Option 3 gives index 2.
    const std::size_t phrase = static_cast<std::size_t>(option) - 1;
    if (blinked.Empty() || phrase >= sizeof kDurationPhrases / sizeof kDurationPhrases[0])
        return std::string();
    // The parts of a note are joined by "|". Three drives blinking with option 4 give
    // "STR_NOTE_IDENTIFY_DRIVES_BLINK|3|[STR_IDENTIFY_DURATION_TIME4]".
    const std::string duration = std::string("|[") + kDurationPhrases[phrase] + "]";
    if (blinked.Size() == 1) {
        const Core::DevicePtr& device = *blinked.Begin();
        const std::string label = TreeLabelOf(device);
        if (label.empty()) return "STR_NOTE_IDENTIFY_DEVICE_BLINKS" + duration;
        // TreeLabelOf yields a label for drives, arrays and logical drives alone, so anything here
        // that is not a physical drive is an array or logical drive, and the note speaks of its
        // drives.
        return (IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
                    ? "STR_NOTE_IDENTIFY_DRIVE_BLINKS|["
                    : "STR_NOTE_IDENTIFY_DRIVES_OF_BLINK|[") +
               label + "]" + duration;
    }
    // At least two devices are left at this point. A single one that is not a physical drive
    // switches the note to the general wording.
    bool drives = true;
    for (const Core::DevicePtr& device : blinked)
        drives = drives && IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    return (drives ? "STR_NOTE_IDENTIFY_DRIVES_BLINK|" : "STR_NOTE_IDENTIFY_DEVICES_BLINK|") +
           std::to_string(blinked.Size()) + duration;
}

}  // namespace

bool IsIdentifyOperation(const std::string& operationId) {
    return operationId == OPERATION_WRITE_DEVICE_BLINK ||
           operationId == OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS;
}

// Appends to the list without clearing it, so calls add up. A device that is neither a controller
// nor an array, or is null, adds nothing unless the mask is 255.
void CollectIdentifyDevices(const Core::DevicePtr& device, Common::list<Core::DevicePtr>& devices,
                            std::uint32_t mask) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    // 255 is a marker and not a union of kinds (all four bits make 15), so it must be tested
    // before any bit is. The device argument plays no part here: the ids of the operation are
    // looked up, and those not found are skipped.
    if (mask == 255) {
        for (const std::string& id : globals.OperationDeviceIds)
            if (const Core::DevicePtr target = globals.deviceManager.FindDevice(id))
                devices.PushBack(target);
        return;
    }
    if (IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        Core::DeviceFinder finder(device);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        Core::DeviceList drives;
        finder.FindAll(drives, 2);
        for (const Core::DevicePtr& drive : drives) {
            // Sorts a drive into exactly one kind. Bit 4 is the starting value, so any type other
            // than data or unassigned counts as spare; a data drive gets 8 if it has a transient
            // association, else 2.
            const std::string type = drive->GetAttributeString(ATTR_NAME_DRIVE_TYPE);
            std::uint32_t bit = 4;
            if (type == ATTR_VALUE_DRIVE_TYPE_DATA)
                bit = drive->HasAssociation(ASSOCIATION_TRANSIENT_DATA_DRIVE) ? 8 : 2;
            else if (type == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED)
                bit = 1;
            if (bit & mask) devices.PushBack(drive);
        }
        return;
    }
    if (!IsType(device, ATTR_VALUE_TYPE_ARRAY)) return;
    if (mask & 4)
        for (const Core::DevicePtr& drive : AssociationDevices(device, ASSOCIATION_SPARE_DRIVE))
            devices.PushBack(drive);
    if (mask & 8)
        for (const Core::DevicePtr& drive :
             AssociationDevices(device, ASSOCIATION_TRANSIENT_DATA_DRIVE))
            devices.PushBack(drive);
    // Transient drives are left out because they belong to the block above; without this test a
    // mask with both bits would list them twice. With mask 10 and four data drives, one of them
    // transient, that block adds one drive and this one three.
    if (mask & 2)
        for (const Core::DevicePtr& drive : AssociationDevices(device, ASSOCIATION_DATA_DRIVE))
            if (!drive->HasAssociation(ASSOCIATION_TRANSIENT_DATA_DRIVE)) devices.PushBack(drive);
}

// Appends the duration first and then whatever the device type calls for. A null device gets the
// duration alone.
void SALBlinkDeviceHandler::GetIdentifyControls(const Core::DevicePtr& device,
                                                OperationControlList& controls) {
    OperationControl duration = IdentifyRadioControl(kIdentifyDuration);
    for (const char* name : kDurations) duration.Values.PushBack(name);
    SetDefault(duration, 0);
    controls.PushBack(duration);

    if (IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        OperationControl drives;
        drives.Name = kIdentifySelectDrives;
        drives.Label = kIdentifySelectDrives;
        drives.AppendOperationAttribute("CONTROL_TYPE", "DriveSelector");
        drives.AppendOperationAttribute("DATA_TYPE", "DeviceID");
        drives.AppendOperationAttribute("CARDINALITY", "Multiple");
        drives.AppendOperationAttribute("USE_INTERFACE_FILTER", "Yes");
        drives.AppendOperationAttribute("INCREMENT", "1");
        Core::DeviceFinder finder(device);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        Core::DeviceList found;
        finder.FindAll(found, 2);
        // Drives that cannot blink are not offered. The filter after the loop is built from the
        // ids gathered here, so it has to come second.
        for (const Core::DevicePtr& drive : found)
            if (drive->HasOperation(OPERATION_WRITE_DEVICE_BLINK))
                drives.Values.PushBack(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        BuildDriveTypeFilter(drives.Values, drives.Filter);
        controls.PushBack(drives);
    } else if (IsType(device, ATTR_VALUE_TYPE_ARRAY)) {
        const std::uint32_t mask = ArrayDriveKinds(device);
        OperationControl kinds = IdentifyRadioControl(kIdentifySet);
        // The choice for all kinds is left out when the array has a single kind: mask 2 lists data
        // alone, mask 10 lists all, data and transient. A mask of 0 also gets it, so the list is
        // not empty and SetDefault has an entry at 0.
        if (mask != 1 && mask != 2 && mask != 4 && mask != 8) kinds.Values.PushBack(kAllKinds);
        for (const KindRow& kind : kKinds)
            if (mask & kind.bit) kinds.Values.PushBack(kind.name);
        SetDefault(kinds, 0);
        controls.PushBack(kinds);
    }
}

OperationDetailsHandle SALBlinkDeviceHandler::GetOperationDetails() {
    OperationDetailsHandle page(new OperationDetails(operationId_));
    const Core::DevicePtr device = TargetDevice();
    OperationControlList identify;
    GetIdentifyControls(device, identify);
    if (IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) && DrivesIdentifying(device)) {
        // Drives blink already: the page can switch them off, or light others.
        OperationControl onOff = IdentifyRadioControl(kIdentifyLeds);
        onOff.Values.PushBack(kIdentifyLedsOn);
        onOff.Values.PushBack(kIdentifyLedsOff);
        // The duration and drive controls hang below the on value, so they apply just when the
        // LEDs are to be lit; off has no children.
        onOff.AddValueWithChildren(kIdentifyLedsOn, identify);
        // Position 1 is the off value pushed above, so switching off is preselected while drives
        // blink.
        SetDefault(onOff, 1);
        page->Controls.PushBack(onOff);
    } else {
        page->Controls = identify;
    }
    page->Buttons.PushBack(OperationButton("STR_OK", true, kActionExecute));
    page->Buttons.PushBack(OperationButton("STR_CANCEL", false, kActionDismiss));
    return page;
}

OperationDetailsHandle SALBlinkDeviceHandler::ExecuteOperation(const NameValueList& values) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    // The submission is checked against the page it answers (a drive it never offered, an empty
    // drive choice on the controller's page).
    if (const OperationDetailsHandle current = globals.currentOperationPage;
        current && current->Name == operationId_) {
        // The check works on a copy, while the loop further down reads the values as given. A
        // refusal returns here, before any LED is touched.
        NameValueList submitted = values;
        if (!ApplySubmittedValues(submitted, current)) return RefusedSubmission(current, submitted);
    }
    OperationDetailsHandle page(new OperationDetails(operationId_));
    const Core::DevicePtr device = TargetDevice();
    // Stays true for pages without the on/off choice, whose submissions carry no such pair.
    bool on = true;
    bool kindChosen = false;
    bool allKinds = false;
    LED::LEDManagerDurationOption duration = LED::LEDDurationDefault;
    Common::list<Core::DevicePtr> devices;
    for (const auto& [name, value] : values) {
        if (name == kIdentifyLeds) {
            on = value == kIdentifyLedsOn;
        } else if (name == kIdentifyDuration) {
            duration = DurationOf(value, duration);
        } else if (name == kIdentifySet) {
            kindChosen = true;
            const std::uint32_t mask = KindMaskOf(value);
            allKinds = mask == 255;
            // The on/off pair counts here only if it came earlier in the values. The duration may
            // stand anywhere, as it is used after the loop.
            if (on) CollectIdentifyDevices(device, devices, mask);
        } else if (name == kIdentifySelectDrives) {
            std::size_t start = 0;
            while (start < value.size()) {
                std::size_t end = value.find('|', start);
                // Without this step, end + 1 would wrap to 0 after the last id and the loop would
                // not finish. For "a|b" the pieces are [0, 1) and [2, 3), then start is 4 and the
                // loop stops. Ids that match no device are dropped.
                if (end == std::string::npos) end = value.size();
                if (const Core::DevicePtr drive =
                        globals.deviceManager.FindDevice(value.substr(start, end - start)))
                    devices.PushBack(drive);
                start = end + 1;
            }
        }
    }
    // A device that is not the controller itself (a drive, a logical drive, an enclosure) blinks
    // itself: without a choice on its page nothing would name it, and the LED manager would light
    // the whole controller.
    if (devices.Empty() && !kindChosen && device &&
        !IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        CollectIdentifyDevices(device, devices, 255);

    // Off wins over any duration submitted along with it.
    const LED::LEDManagerDurationOption option = on ? duration : LED::LEDDurationOff;
    const bool done = globals.ledManager.SetIdentificationLEDs(devices, option);
    page->Status = "Executed";
    if (!done) {
        page->Notes.PushBack(OperationMessage("ERROR", kErrorIdentifyFailed));
        page->Status = "ExecutedWithError";
    } else if (option == LED::LEDDurationOff) {
        page->Notes.PushBack(OperationMessage("NOTE", "STR_NOTE_DEVICE_IDENTIFICATION_LEDS_OFF"));
    } else {
        // Must follow SetIdentificationLEDs, since it asks the manager what was blinked. The local
        // list would not do: it is empty when a controller is lit as a whole.
        const std::string blinked = BlinkedNote(globals.ledManager.LastBlinked(), option);
        if (!blinked.empty()) page->Notes.PushBack(OperationMessage("NOTE", blinked));
        // Added when one particular kind was picked, which includes the sole kind offered for an
        // array that has no other.
        if (kindChosen && !allKinds)
            page->Notes.PushBack(OperationMessage(
                "NOTE", "STR_NOTE_DEVICE_IDENTIFICATION_LEDS_TYPE_CHANGE_WARNING"));
    }
    // A success without notes keeps "Executed" and gets no button. Notes turn a success into
    // "ExecutedWithMessage", while a failure keeps "ExecutedWithError"; both then get a button to
    // dismiss the page.
    if (!page->Notes.Empty()) {
        if (done) page->Status = "ExecutedWithMessage";
        page->Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    }
    return page;
}

}  // namespace KVTSAL
