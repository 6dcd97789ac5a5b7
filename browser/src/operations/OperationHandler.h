// KVTSAL::SALOperationHandler: builds an operation's page and executes a submission, one handler
// per request: Create picks the class by operation id (through the SetHandlerFactory factory; tests
// install recording ones), the constructor takes the library operation's name and the page's device
// (the first target). GetOperationDetails makes the capability a page; a device no longer offering
// the operation gets the error page (an "ERROR" note, a Dismiss button), a controller whose
// encryption login timed out the login page. ExecuteOperation checks the pairs against the current
// page (ApplySubmittedValues): refused, the page returns with its notes and the pairs (secrets and
// pairs of no control blanked); accepted, PerformOperation runs a fresh operation object between
// the device manager's reenumerations and BuildResultPage dresses a success. Subclasses replace
// GetControls, GetButtons, PerformOperation, BuildResultPage. One request at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

inline constexpr char kDeleteSelectedArrays[] = "STR_DELETE_SELECTED_ARRAYS";

class SALOperationHandler {
public:
    using Handle = Common::shared_ptr<SALOperationHandler>;
    using Factory = std::function<Handle(const std::string& operationId)>;
    using CapabilityHandle = Common::shared_ptr<Core::Capability>;

    explicit SALOperationHandler(std::string operationId);
    virtual ~SALOperationHandler() = default;

    static Handle Create(const std::string& operationId);
    // An empty factory restores the built-in classes for every id.
    static void SetHandlerFactory(Factory factory);

    // A row of the built-in factory: a page id with a class of its own.
    struct HandlerRow {
        const char* operationId;
        Handle (*create)(const std::string& operationId);
    };
    struct HandlerTable {
        const HandlerRow* rows;
        std::size_t size;
        const HandlerRow* begin() const { return rows; }
        const HandlerRow* end() const { return rows + size; }
    };
    static HandlerTable HandlerRows();
    // The row of the id; null for an id the base class serves.
    static const HandlerRow* FindHandlerRow(const std::string& operationId);

    virtual OperationDetailsHandle GetOperationDetails();
    virtual OperationDetailsHandle ExecuteOperation(const NameValueList& values);
    // The operation to resume after a login page (the page's PendingOperation).
    void SetOperationId(const std::string& pending) { ReturnOperationId = pending; }
    // Name ReturnOperationId; Label, Hint and Param empty.
    Operation GetOperationId() const;
    OperationDetailsHandle BuildOperationDetails(CapabilityHandle capability);
    virtual OperationControlList GetControls(CapabilityHandle capability);
    virtual Common::vector<OperationButton> GetButtons();
    // The page's notes by operation id (handlers/PageMessages.h); they replace its Notes.
    void GetMessages(OperationDetailsHandle page, CapabilityHandle capability);
    // The page adjusted to its operation (handlers/ControlValues.cpp): controls left out,
    // relabelled, typed, preselected or narrowed, pop-ups, the firmware activation check.
    void SetControlValues(OperationDetailsHandle page);
    void GetDriveSelector(CapabilityHandle capabilityClass, OperationControl& control);
    // True when the operation may run now (SubmittedValues built); false with the page's
    // ValidationNotes and Status set. A trailing ("Confirmed", "Yes") pair is taken off values.
    bool ApplySubmittedValues(NameValueList& values, OperationDetailsHandle page);
    virtual OperationDetailsHandle PerformOperation(std::int32_t phase);
    virtual void BuildResultPage(Core::OperationReturn result, OperationDetailsHandle page);

    const std::string& GetOperationIdOfHandler() const { return operationId_; }

protected:
    // The error page of this handler's operation: one "ERROR" note of lines, one default button
    // "STR_DISMISS" of action, Status "ExecutedWithError", no return device, every type
    // invalidated.
    OperationDetailsHandle ErrorPage(const Common::vector<std::string>& lines,
                                     const std::string& action, std::int32_t phase = 0) const;
    // The lines of a failed run of the operation (reason R); sets arrayDeleted when a failed
    // creation's empty array was deleted again.
    void AddFailureMessages(Common::vector<std::string>& messages, const std::string& reason,
                            bool& arrayDeleted);
    // The answer to a submission ApplySubmittedValues refused: the error page of its lines, or
    // the current page back with its notes, status and the pairs (secret values blanked).
    OperationDetailsHandle RefusedSubmission(const OperationDetailsHandle& current,
                                             NameValueList submitted) const;
    // The login page that stands in for this operation when the controller's login timed out.
    OperationDetailsHandle LoginPage(const Common::vector<std::string>& lines) const;
    // The page of an operation the device does not offer (KVTCOMMON::CheckOperationOffered): the
    // login page after a login timeout, else the error page of why (a logout without a login
    // dismissed by logoutAction).
    OperationDetailsHandle NotOfferedPage(const KVTCOMMON::OperationAvailability& availability,
                                          const std::string& logoutAction,
                                          std::int32_t phase = 0) const;
    // The device as the page recorded it (TargetIdentity.h), for the frame's check after its
    // reread.
    virtual KVTCOMMON::PickedDevice TargetPick() const;
    // The first control the submission leaves as the current page showed it while its device no
    // longer holds that, as the refusal's display text (ShownValues.h), from the page built again
    // now; empty when nothing submitted undoes a change the page did not show, or the page would
    // not open now.
    std::string ShownStateChange() const;

    std::string operationId_;
    // The pairs of the submission being run, as the page sent them (ShownStateChange).
    NameValueList submittedPairs_;

public:
    std::string OperationName;
    NameValueList SubmittedValues;
    NameValueList ExtraValues;
    Core::DevicePtr Device;
    std::string ReturnOperationId;
};

// Rewrites a create page's RAID-level control into one choice per (cache-write policy, level):
// values "<policy>_WITH_<level>" in byte order, default the policy default with the level default.
void CombineRaidAndCacheWritePolicy(OperationControl& control);
// The lines of a refused encryption login: the reason, the attempts left of the submitted role,
// or the lockout in minutes when none is left.
void AddEncryptionLoginFailureMessages(Common::vector<std::string>& messages,
                                       const std::string& reason, const NameValueList& pairs);
// Seconds (decimal text) to whole minutes, rounded up.
std::string LockoutMinutes(const std::string& seconds);
// The array of unique id arrayId, planned in the tree alone (it holds no logical drive), leaves
// it: a create cancelled keeps nothing planned. Its delete runs in the frame, sending nothing.
// False when there is no such array.
bool DropPlannedArray(const std::string& arrayId);
// Blanks the values of the pairs that name a secret control of the page (IsSecretControl,
// ControlRules.h) or no control of it at all, but for the buttons' pairs ("Button", "Operation").
void BlankSecretValues(NameValueList& pairs, OperationDetails& page);
// The library operation a page id runs (several page ids share one).
std::string OperationNameOf(const std::string& operationId);
// "OPERATION_WRITE_SET_ENCRYPTION_LOGIN".
inline constexpr const char* kEncryptionLogin = KVTCOMMON::kEncryptionLoginOperation;

inline constexpr char kApplicationSettings[] = "OPERATION_WRITE_APPLICATION_SETTINGS";
inline constexpr char kSelectLanguage[] = "STR_SEL_LANGUAGE";

// The application's own settings page: one radio control of the interface languages (the one in
// use preselected). Submitting it makes the picked language the user's choice; the next string-map
// request serves and stores it. No device operation runs, so it never fails.
class SALApplicationSettingsHandler : public SALOperationHandler {
public:
    SALApplicationSettingsHandler() : SALOperationHandler(kApplicationSettings) {}
    OperationControlList GetControls(CapabilityHandle capability) override;
    Common::vector<OperationButton> GetButtons() override;
    // The choice is taken as submitted: no controller is involved and nothing to confirm.
    OperationDetailsHandle ExecuteOperation(const NameValueList& values) override;
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;
};

// Appends "STR_DELETE_SELECTED_ARRAYS" when at least two devices are selected and every one
// offers OPERATION_WRITE_DELETE_ARRAY.
void AddDeleteSelectedArraysOperation(Common::vector<Operation>& operations);
// The pop-up confirmation (also made the current page), or an "ERROR" page when a selected device
// does not offer the deletion.
OperationDetailsHandle GetDeleteSelectedArraysDetails(const std::string& operationId);

// Bits of the drive groups below a controller or array whose identify LEDs can be managed:
// 1 unassigned, 2 data, 4 spare, 8 transient data drives (drives that offer the blink).
std::uint32_t GetIdentifiableDriveKinds(Common::shared_ptr<Core::Device> device);
// Whether a drive below device offers the blink: the first one found answers, and the blink of
// the drives after it is not asked (on a controller of a thousand drives, each asking runs the
// drive's blink filter while its write operations wait for their evaluation).
bool HasIdentifiableDrive(const Common::shared_ptr<Core::Device>& device);

}  // namespace KVTSAL
