// KVTSAL::SALOperationHandler: builds an operation's page and executes a submission of it. Besides
// the identify handler (BlinkDeviceHandler.h) only the base handler exists so far: its page holds
// the operation's id with an "Execute" button; its execution performs the operation of that id on
// each operation target that offers it (a fresh operation object per run, the submitted pairs as
// its arguments), with the device manager's reenumerations before and after, and answers the page
// with Status "Executed" or "ExecutedWithError" (a target that does not offer it counts as an
// error).
//
// Create serves every id through the factory installed with SetHandlerFactory (tests install
// recording handlers), else the identify handler for the identify ids, else the base handler.
//
// Also here: the delete-several-arrays entry and its page, and the identify-LED drive groups of
// a controller or array.
//
// Thread-safety: none; one request at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

inline constexpr char kDeleteSelectedArrays[] = "STR_DELETE_SELECTED_ARRAYS";

class SALOperationHandler {
public:
    using Handle = Common::shared_ptr<SALOperationHandler>;
    using Factory = std::function<Handle(const std::string& operationId)>;

    explicit SALOperationHandler(std::string operationId) : operationId_(std::move(operationId)) {}
    virtual ~SALOperationHandler() = default;

    static Handle Create(const std::string& operationId);
    // An empty factory restores the base handler for every id.
    static void SetHandlerFactory(Factory factory);

    virtual OperationDetailsHandle GetOperationDetails();
    virtual OperationDetailsHandle ExecuteOperation(const NameValueList& values);
    // The operation to resume after a login page (the page's PendingOperation).
    void SetOperationId(const std::string& pending) { ReturnOperationId = pending; }

    const std::string& GetOperationIdOfHandler() const { return operationId_; }

protected:
    std::string operationId_;

public:
    std::string ReturnOperationId;
};

inline constexpr char kApplicationSettings[] = "OPERATION_WRITE_APPLICATION_SETTINGS";
inline constexpr char kSelectLanguage[] = "STR_SEL_LANGUAGE";

// The application's own settings page: one radio control of the interface languages (the one in
// use preselected). Submitting it makes the picked language the user's choice; the next string-map
// request serves and stores it. No device operation runs, so it never fails.
class SALApplicationSettingsHandler : public SALOperationHandler {
public:
    SALApplicationSettingsHandler() : SALOperationHandler(kApplicationSettings) {}
    OperationDetailsHandle GetOperationDetails() override;
    OperationDetailsHandle ExecuteOperation(const NameValueList& values) override;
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

}  // namespace KVTSAL
