// The value checks of the operation families (creating, caching and erasing; transforming arrays
// and logical drives; encryption and self-encrypting drives): each rule checks one submission of
// its operation, raising notes for the user to confirm or errors to correct, and otherwise says
// what reaches the operation.
//
// A rule sees only the page's own pairs (the confirmation pair taken off). Positions count in that
// list; a missing position reads as an empty name and value. A rule that builds nothing leaves the
// page's pairs to reach the operation as they are (a drive selector's ids one per pair).
//
// Thread-safety: none; one request at a time, as the device manager.
#pragma once

#include <cstddef>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/OperationHandler.h"

namespace KVTSAL {

class SubmittedCheck {
public:
    SubmittedCheck(SALOperationHandler& handler, const NameValueList& pairs, bool check,
                   OperationDetails& page)
        : Handler(handler), Pairs(pairs), Check(check), Page(page), Device(handler.Device) {}

    const std::string& Id() const { return Handler.GetOperationIdOfHandler(); }
    const std::string& NameAt(std::size_t i) const;
    const std::string& ValueAt(std::size_t i) const;
    // The value of the first (or last) pair of that name; empty when none.
    std::string FirstValue(const std::string& name) const;
    std::string LastValue(const std::string& name) const;
    bool HasPair(const std::string& name) const;

    // A note the user must accept: the status becomes "ConfirmNeeded" unless an error stands.
    void Confirm(const std::string& line, const char* type = "CONFIRM");
    void Confirm(const Common::vector<std::string>& lines, const char* type);
    // A value to change: an "ERROR" note and that status.
    void Error(const std::string& line, const char* status = "ResubmitNeeded");
    // A note was raised, or the rule refused the submission without one.
    bool Fired() const { return !Notes.Empty() || !Status.empty(); }

    // What reaches the operation, when the rule builds it.
    void Add(const std::string& name, const std::string& value);
    void AddPair(std::size_t i) { Add(NameAt(i), ValueAt(i)); }
    // One ("ATTR_NAME_UNIQUE_ID", id) per id.
    void AddIds(const IdList& ids);
    // ("ATTR_NAME_INTERFACE", the interface of the first id's drive).
    void AddInterface(const IdList& ids);
    // Nothing at all reaches the operation (a rule that replaces the pairs by none).
    void BuildNothing() { Built = true; }

    SALOperationHandler& Handler;
    const NameValueList& Pairs;
    const bool Check;
    OperationDetails& Page;
    Common::shared_ptr<Core::Device> Device;

    Common::vector<OperationMessage> Notes;
    std::string Status;
    bool Built = false;
    NameValueList Values;

private:
    void RaiseToConfirm();
};

// Each applies its family's rule when the operation id belongs to it; false for another id.
bool CheckCreateValues(SubmittedCheck& check);
bool CheckTransformValues(SubmittedCheck& check);
bool CheckEncryptionValues(SubmittedCheck& check);

// The master device of the selection and the device of an id (empty handles when none).
Common::shared_ptr<Core::Device> CheckMasterDevice();
Common::shared_ptr<Core::Device> CheckFindDevice(const std::string& id);

}  // namespace KVTSAL
