/*
 * Keeps one process-wide list of picks, the targets as they were when recorded, and turns a later
 * difference into a refusal key. RecordOperationTargets fills the list from the selected ids, and
 * the checks look each id up again in the device manager and compare. An empty string means no
 * change throughout. The list must be recorded or restored before ChangedTargetsReason or
 * PickedTarget can answer from it.
 */
#include "browser/src/operations/TargetIdentity.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"

namespace KVTSAL {

namespace {

// Built on first use and never destroyed, so it stays valid for code that runs during process
// exit.
TargetRecords& RecordedTargets() {
    static auto* records = new TargetRecords();
    return *records;
}

std::string RecordedTargetRefusal(const KVTCOMMON::PickedDevice& record) {
    return PickChangeReason(KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(record.id), record);
}

}  // namespace

void RecordOperationTargets() {
    TargetRecords& records = RecordedTargets();
    // Old records go first, so the list describes the current selection alone. An id that resolves
    // to no device gets no record.
    records.clear();
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    for (const std::string& id : globals.OperationDeviceIds)
        if (const Common::shared_ptr<Core::Device> device = globals.deviceManager.FindDevice(id)) {
            KVTCOMMON::PickedDevice pick = KVTCOMMON::PickOf(device);
            // Under the id the page names it by (a controller's manager entries name the
            // controller).
            pick.id = id;
            records.push_back(std::move(pick));
        }
}

TargetRecords RecordedOperationTargets() {
    return RecordedTargets();
}

void RestoreOperationTargets(TargetRecords records) {
    RecordedTargets() = std::move(records);
}

KVTCOMMON::PickedDevice PickedTarget(const Common::shared_ptr<Core::Device>& device) {
    KVTCOMMON::PickedDevice pick = KVTCOMMON::PickOf(device);
    // The match is by the id the device carries now. A device without a record under that id is
    // returned as it is at this moment.
    for (const KVTCOMMON::PickedDevice& record : RecordedTargets())
        if (record.id == pick.id) return record;
    return pick;
}

KVTCOMMON::PickedDevice PickedArrayOfTarget(const Common::shared_ptr<Core::Device>& array,
                                            const Common::shared_ptr<Core::Device>& drive) {
    KVTCOMMON::PickedDevice pick = KVTCOMMON::PickOf(array);
    const KVTCOMMON::PickedDevice recorded = PickedTarget(drive);
    // Recorded volumes "A" become "A;", while an empty list stays empty instead of turning into a
    // lone ";". The id and instance number remain those of the array, since the array is what gets
    // written.
    pick.volumes = recorded.volumes.empty() ? std::string() : recorded.volumes + ";";
    pick.drives = recorded.drives;
    return pick;
}

std::string PickChangeReason(const Common::shared_ptr<Core::Device>& device,
                             const KVTCOMMON::PickedDevice& picked) {
    switch (KVTCOMMON::PickedDeviceChange(device, picked)) {
        case KVTCOMMON::PickChange::None:
            return std::string();
        case KVTCOMMON::PickChange::Gone:
            return kErrorDeviceGone;
        case KVTCOMMON::PickChange::Volumes:
            return kErrorDeviceVolumesChanged;
        case KVTCOMMON::PickChange::Drives:
            return kErrorDeviceDrivesChanged;
        case KVTCOMMON::PickChange::Other:
            break;
    }
    // Reached for Other, and for a value the switch does not name, so an unfamiliar change still
    // refuses.
    return kErrorDeviceChanged;
}

std::string ChangedTargetsReason() {
    for (const KVTCOMMON::PickedDevice& record : RecordedTargets()) {
        // The first changed target in recording order decides the reason; later ones are not
        // compared.
        const std::string reason = RecordedTargetRefusal(record);
        if (!reason.empty()) return reason;
    }
    return std::string();
}

std::string IdentityOf(const std::string& id) {
    const Common::shared_ptr<Core::Device> device =
        KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
    return device ? Common::UInt64ToString(KVTCOMMON::InstanceNumberOf(device)) : std::string();
}

OperationDetailsHandle StaleDevicePage(const std::string& operationId, const std::string& reason) {
    // The page is only built here. Making it the current page is left to the caller, as
    // GetOfferedOperationDetails does.
    OperationDetailsHandle page(new OperationDetails(operationId));
    page->Notes.PushBack(OperationMessage("ERROR", reason));
    page->Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    page->Status = "ExecutedWithError";
    page->InvalidateAllDeviceTypes();
    return page;
}

std::string DeviceIdentityRefusal(const std::string& id, const std::string& instance) {
    std::uint64_t number = 0;
    // At most 19 digits are accepted because 9999999999999999999 still fits in 64 bits, while 20
    // digits may not. Text such as "", "-1" or "12a" is refused before the device is looked up, so
    // it gives the changed key even if the device is gone.
    if (instance.empty() || instance.size() > 19 ||
        instance.find_first_not_of("0123456789") != std::string::npos)
        return kErrorDeviceChanged;
    Common::ParseUInt64(number, instance);
    return RecordedTargetRefusal(KVTCOMMON::PickedDevice{id, number});
}

}  // namespace KVTSAL
