// The operation handlers whose pages are not one device operation on one device: erasing several
// selected drives (and enabling or stopping their erase), setting the mode, PHY rate limit or
// backplane discovery protocol of every port of a controller at once or port by port, the
// application's settings and the join of an array; with what they share: reading an operation's
// capability into values, the checked run of one device operation, and the result pages whose
// error lines name each device that failed (one failing device never stops the others).
//
// Also here, the page utilities: SortStrings, InsertStringsNotIn and ParseFloat.
//
// Thread-safety: none; one request at a time, as the device manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/ArrayLetters.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "browser/src/operations/OperationHandler.h"

namespace KVTSAL {

using StringList = Common::vector<std::string>;

// Sorts [first, last) ascending, byte-wise.
void SortStrings(StringList::iterator first, StringList::iterator last);
// Inserts at position of target, in order, each text of the ascending range [first1, last1) that
// the ascending range [first2, last2) lacks; the position after the last insert.
std::size_t InsertStringsNotIn(StringList::const_iterator first1, StringList::const_iterator last1,
                               StringList::const_iterator first2, StringList::const_iterator last2,
                               StringList& target, std::size_t position);
// The text as a decimal number (leading blanks skipped, trailing text ignored, 0 without one).
void ParseFloat(const std::string& text, float& value);

// One value of a capability class: its text (empty when the instance lacks the class's
// attribute) and its markers.
struct CapabilityValue {
    std::string value;
    bool hasAttribute = false;
    bool isCurrent = false;
    bool isDefault = false;
    Common::shared_ptr<Core::Capability> instance;
};
using CapabilityValues = Common::vector<CapabilityValue>;

// The class's first ATTR_NAME_ATTRIBUTE_NAME that is not ATTR_NAME_INTERFACE; empty when none.
std::string CapabilityAttributeName(const Common::shared_ptr<Core::Capability>& capabilityClass);
// Every instance of every class of a capability tree, in order.
CapabilityValues ReadCapabilityValues(const Common::shared_ptr<Core::Capability>& root);
// The values of the device's operation; empty when the device does not offer it.
CapabilityValues ReadOperationValues(const Common::shared_ptr<Core::Device>& device,
                                     const std::string& operationName);
// The device offers the operation now (its operations created first).
bool OffersOperation(const Common::shared_ptr<Core::Device>& device,
                     const std::string& operationName);

// The page's part of the frame every write shares (KVTCOMMON::OperationPerformer): the device
// manager's reenumerations around the run (before it only when reenumerateBefore) and the master
// device's controller lock, which refuses the run only when another process holds it.
class PagePerformer : public KVTCOMMON::OperationPerformer {
public:
    explicit PagePerformer(bool reenumerateBefore = true) : reenumerateBefore_(reenumerateBefore) {}

protected:
    bool LockController(const Common::shared_ptr<Core::Device>& device) override;
    void ReenumerateBefore(const Common::shared_ptr<Core::Device>& device) override;
    void ReenumerateAfter(const Common::shared_ptr<Core::Device>& device,
                          const std::string& operationName, const Core::OperationReturn& result,
                          KVTCOMMON::Reread reread) override;

private:
    bool reenumerateBefore_;
};

// The checked run of one device operation, of the several a multi-device page runs in a row: the
// shared frame without a reenumeration before, each argument an absolute entry, the device
// manager reenumerating after it whatever the result. A controller another process holds fails
// the run with kErrorControllerInUse.
enum class DeviceRunOutcome { NotValid, NotOffered, Succeeded, Failed, NoStatus };
struct DeviceRun {
    DeviceRunOutcome outcome = DeviceRunOutcome::NotValid;
    std::string reason;  // of a failure
    Core::OperationReturn result;
};
DeviceRun RunDeviceOperation(const Common::shared_ptr<Core::Device>& device,
                             const std::string& operationName, const NameValueList& arguments);
// "STR_PORT_NAME_X|" and the device's port name.
std::string PortNameLine(const Common::shared_ptr<Core::Device>& device);

// The page of collected error lines: one "ERROR" note (and note, when not empty, as a "NOTE"
// after it), one default "STR_DISMISS" button of action, "ExecutedWithError", no return device,
// every device type invalidated.
void FillErrorPage(OperationDetails& page, const StringList& lines, const std::string& note,
                   const char* action);
// The set-all-ports success page: the note, one default "STR_DISMISS" Dismiss button,
// "ExecutedWithMessage", every device type invalidated.
void FillSetAllSuccessPage(OperationDetails& page, const std::string& note);

// The erase groups of a page: (erase values, drive ids); drives that offer the same values share
// one group.
using EraseGroups = Common::vector<Common::pair<StringList, StringList>>;
// Adds the drive to the first group of its values, or to a new one; a drive that is gone or does
// not offer the erase is left out.
void AddDriveToEraseGroup(EraseGroups& groups, std::string driveId);

class SALEraseDrivesHandler : public SALOperationHandler {
public:
    explicit SALEraseDrivesHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    OperationControlList GetControls(CapabilityHandle capability) override;
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;
};

class SALErasingDrivesHandler : public SALOperationHandler {
public:
    explicit SALErasingDrivesHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    OperationControlList GetControls(CapabilityHandle capability) override;
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;
};

class SALSetAllPortsModeHandler : public SALOperationHandler {
public:
    explicit SALSetAllPortsModeHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    OperationControlList GetControls(CapabilityHandle capability) override;
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;
};

class SALSetAllPortsPhyLimitHandler : public SALOperationHandler {
public:
    explicit SALSetAllPortsPhyLimitHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    OperationControlList GetControls(CapabilityHandle capability) override;
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;
};

class SALSetAllBackplaneDiscoveryProtocoHandler : public SALOperationHandler {
public:
    explicit SALSetAllBackplaneDiscoveryProtocoHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    OperationControlList GetControls(CapabilityHandle capability) override;
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;
};

// After the join the array is refreshed and becomes the operation's only target, so the browser
// comes back to it.
class SALJoinArrayOperationHandler : public SALOperationHandler {
public:
    explicit SALJoinArrayOperationHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    void BuildResultPage(Core::OperationReturn result, OperationDetailsHandle page) override;
};

// The create-array pages. After a plain or boot-connector array is made, the reply is the new
// array's logical-drive page: the array (matched by its own number in the result) becomes the
// only operation target.
class SALCreateArrayOperationHandler : public SALOperationHandler {
public:
    explicit SALCreateArrayOperationHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    // One drive selector of its own name over the offered drives of every drive group, with the
    // selection bounds of the first group that has them and the drive filter groups.
    OperationControlList GetControls(CapabilityHandle capability) override;
    void BuildResultPage(Core::OperationReturn result, OperationDetailsHandle page) override;
};

// The logical-drive page: a fixed kind of control per parameter (some hidden), parity
// initialisation in its non-parity form under levels without parity, each stripe size with its
// full-stripe size ("K|K*data drives per group"); its cancel deletes again the still empty array
// this dialogue made; after success the page points at the new logical drive.
class SALCreateLogicalDriveHandler : public SALOperationHandler {
public:
    explicit SALCreateLogicalDriveHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    OperationControlList GetControls(CapabilityHandle capability) override;
    Common::vector<OperationButton> GetButtons() override;
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;
    void BuildResultPage(Core::OperationReturn result, OperationDetailsHandle page) override;

private:
    // The RAID level and group count read so far in this page build: the values nested below a
    // level are built with it.
    std::string raidLevel_;
    std::int32_t groupCount_ = 0;
    // The earlier arrays' logical drives as the user saw them, recorded before the create: the
    // result warns when the new drive renamed their letters.
    KVTCOMMON::ArrayLetterCheck letters_;
};

// After a caching array is made, the reply is its caching-logical-drive page (as a new array
// continues into its logical-drive page).
class SALCreateCacheArrayHandler : public SALOperationHandler {
public:
    explicit SALCreateCacheArrayHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    void BuildResultPage(Core::OperationReturn result, OperationDetailsHandle page) override;
};

// The caching-logical-drive page: its cancel deletes again the still empty caching array this
// dialogue made; after success the page points at the new caching logical drive (with the
// caching array's follow-up operations when the page was opened on that array).
class SALCreateCacheLunHandler : public SALOperationHandler {
public:
    explicit SALCreateCacheLunHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    Common::vector<OperationButton> GetButtons() override;
    void BuildResultPage(Core::OperationReturn result, OperationDetailsHandle page) override;
};

// After spares were managed the page offers the device's follow-up create operations.
class SALSpareManageOperationHandler : public SALOperationHandler {
public:
    explicit SALSpareManageOperationHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    void BuildResultPage(Core::OperationReturn result, OperationDetailsHandle page) override;
};

// The accelerator page lists the logical drives whose array accelerator can be switched: the
// ticked ones reach the operation as submitted, the offered but unticked ones as its second
// group, so the operation switches both.
class SALManageArrayAcceleratorHandler : public SALOperationHandler {
public:
    explicit SALManageArrayAcceleratorHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;
};

// Deleting the only logical drive of an array deletes the array (counted on a refreshed array:
// a stale tree may miss a logical drive made meanwhile).
class SALDeleteLogicalDriveHandler : public SALOperationHandler {
public:
    explicit SALDeleteLogicalDriveHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}
    OperationDetailsHandle PerformOperation(std::int32_t phase) override;

protected:
    // The array deleted in place of its only logical drive holds that drive as recorded.
    KVTCOMMON::PickedDevice TargetPick() const override;

private:
    // The logical drive the page was built for, while its array is deleted in its place.
    Core::DevicePtr deletedDrive_;
};

}  // namespace KVTSAL
