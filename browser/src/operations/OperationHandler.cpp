/*
 * Builds the pages for changing the interface language and for deleting several selected arrays,
 * and tells which drives below a device offer the blink operation. The language form offers string
 * keys, and the submit step turns the chosen key back into a language code before applying it. The
 * deletion functions read the shared selection in Globals() and require the delete operation on
 * every selected device. Both drive queries run through one filtered walk, so they agree on which
 * drives count.
 */
#include "browser/src/operations/OperationHandler.h"

#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/BlinkDeviceHandler.h"

namespace KVTSAL {

namespace {

// The settings page's language order.
constexpr const char* kSettingsLanguages[] = {"sy", "zh", "en", "fr", "de",
                                              "it", "ja", "pt", "ru", "es"};

}  // namespace

// The device argument is not used, as the form depends only on the language list and the current
// language. PerformOperation recognises the answer by this control's name, so the two must keep
// using the same key.
OperationControlList SALApplicationSettingsHandler::GetControls(CapabilityHandle) {
    OperationControl control;
    control.Name = kSelectLanguage;
    control.Label = kSelectLanguage;
    control.AppendOperationAttribute("CONTROL_TYPE", "Radio");
    control.AppendOperationAttribute("DATA_TYPE", "String");
    control.AppendOperationAttribute("CARDINALITY", "Single");
    for (const char* code : kSettingsLanguages)
        control.Values.PushBack(KVTCOMMON::LanguageToStringKey(code));
    // The default goes through the same key conversion as the values, so the two can be compared
    // as strings. No DEFAULT_VALUE entry exists yet, so this adds one and joins nothing.
    control.AddOperationAttribute(
        "DEFAULT_VALUE", KVTCOMMON::LanguageToStringKey(KVTCOMMON::GetLanguageState().current));
    OperationControlList controls;
    controls.PushBack(control);
    return controls;
}

Common::vector<OperationButton> SALApplicationSettingsHandler::GetButtons() {
    Common::vector<OperationButton> buttons;
    // The change button names the operation to run but is not the default; the cancel button below
    // is.
    buttons.PushBack(OperationButton("STR_CHANGE", false, kActionExecute, kApplicationSettings));
    buttons.PushBack(OperationButton("STR_CANCEL", true, kActionDismiss));
    return buttons;
}

OperationDetailsHandle SALApplicationSettingsHandler::ExecuteOperation(
    const NameValueList& values) {
    // Stored before PerformOperation runs, because that reads the submission from this member and
    // takes only the phase as a parameter.
    SubmittedValues = values;
    const OperationDetailsHandle current = KVTSAL_PRIVATE::Globals().currentOperationPage;
    // Without a current page the phase falls back to 0.
    return PerformOperation(current ? current->Phase : 0);
}

OperationDetailsHandle SALApplicationSettingsHandler::PerformOperation(std::int32_t phase) {
    OperationDetailsHandle page(new OperationDetails(operationId_, phase));
    // The loop does not stop at a match, so if the name is submitted twice the last recognised
    // language stands.
    for (const auto& value : SubmittedValues)
        if (value.first == kSelectLanguage) {
            const std::string code = KVTCOMMON::StringKeyToLanguage(value.second);
            if (!code.empty())
                KVTCOMMON::ChoosePreferredLanguage(code);  // unknown keys change nothing
        }
    BuildResultPage(Core::OperationReturn(), page);
    // Set after BuildResultPage so that this is the status the page ends with. It is the same
    // whether or not a language was applied.
    page->Status = "ExecutedWithRescan";
    return page;
}

// Offers the combined deletion only for two or more devices that can all be deleted. With three
// selected and one of them gone or lacking the operation, nothing is added.
void AddDeleteSelectedArraysOperation(Common::vector<Operation>& operations) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    if (globals.SelectedDeviceIds.Size() < 2) return;
    for (const std::string& id : globals.SelectedDeviceIds) {
        const Common::shared_ptr<Core::Device> device = globals.deviceManager.FindDevice(id);
        if (!device || !device->HasOperation(OPERATION_WRITE_DELETE_ARRAY)) return;
    }
    operations.PushBack(Operation(kDeleteSelectedArrays));
}

OperationDetailsHandle GetDeleteSelectedArraysDetails(const std::string& operationId) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    OperationDetailsHandle page(new OperationDetails(operationId));
    // The loop below can only clear this flag. An empty selection has to be ruled out here, since
    // the loop would then run zero times and leave it true.
    bool allOffer = operationId == kDeleteSelectedArrays && !globals.SelectedDeviceIds.Empty();
    for (const std::string& id : globals.SelectedDeviceIds) {
        const Common::shared_ptr<Core::Device> device = globals.deviceManager.FindDevice(id);
        if (!device || !device->HasOperation(OPERATION_WRITE_DELETE_ARRAY)) allOffer = false;
    }
    // The whole request is refused if a single device fails, so no partial deletion is offered.
    // This return comes before the assignment to currentOperationPage, which the refusal leaves
    // unchanged.
    if (!allOffer) {
        page->Notes.PushBack(OperationMessage("ERROR", "STR_ERROR_ARRAY_DELETE_ALL"));
        page->Buttons.PushBack(OperationButton("STR_CANCEL", true, kActionDismiss));
        return page;
    }
    page->DisplayType = "POPUP";
    page->Notes.PushBack(OperationMessage("WARNING", "STR_WARNING_DELETE_ARRAY"));
    page->Buttons.PushBack(OperationButton("STR_YES", true, kActionExecute));
    page->Buttons.PushBack(OperationButton("STR_NO", false, kActionDismiss));
    // Makes the confirmation the current page, the one shared state that later steps read.
    globals.currentOperationPage = page;
    return page;
}

namespace {

// Hands each drive below device that offers the blink to take, until take answers false.
template <class Take>
void ForEachIdentifiableDrive(const Common::shared_ptr<Core::Device>& device, Take take) {
    // A null device yields no drives, so GetIdentifiableDriveKinds answers 0 and
    // HasIdentifiableDrive false.
    if (!device) return;
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    Core::DeviceList drives;
    finder.FindAll(drives, 2);
    // Drives without the blink operation are skipped and do not end the walk; take is not called
    // for them.
    for (const Common::shared_ptr<Core::Device>& drive : drives)
        if (drive->HasOperation(OPERATION_WRITE_DEVICE_BLINK) && !take(*drive)) return;
}

}  // namespace

// A bit set with 1 for unassigned, 2 for data, 4 for spare and 8 for any other drive type. Two
// data drives and one spare give 2 | 2 | 4 = 6; 0 means no drive offers the blink.
std::uint32_t GetIdentifiableDriveKinds(Common::shared_ptr<Core::Device> device) {
    std::uint32_t kinds = 0;
    ForEachIdentifiableDrive(device, [&kinds](Core::Device& drive) {
        const std::string type = drive.GetAttributeString(ATTR_NAME_DRIVE_TYPE);
        if (type == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED)
            kinds |= 1;
        else if (type == ATTR_VALUE_DRIVE_TYPE_DATA)
            kinds |= 2;
        else if (type == ATTR_VALUE_DRIVE_TYPE_SPARE)
            kinds |= 4;
        else
            kinds |= 8;
        // Goes on to the last drive, since each may add a new bit.
        return true;
    });
    return kinds;
}

bool HasIdentifiableDrive(const Common::shared_ptr<Core::Device>& device) {
    bool found = false;
    // The false returned by the callback means stop, not "not found": one drive settles the
    // answer.
    ForEachIdentifiableDrive(device, [&found](Core::Device&) {
        found = true;
        return false;
    });
    return found;
}

}  // namespace KVTSAL
