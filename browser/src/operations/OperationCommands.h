// The operation commands: the current operation that lasts from one request to the next (id,
// targets, page), what a submission does for each operation id, the pages of operations on
// several devices and the follow-up buttons after a create operation.
//
// - SetOperationTargets: the targets become the selection; with nothing selected, the master
//   device alone (also selected).
// - ExecuteOperation: with no current page, answers an empty page and creates no handler. A
//   submission naming a button the current page lacks (its own execute, a follow-up operation, a
//   confirming button with its operation), or one without any "Button" pair on a page that has no
//   own execute button, runs nothing: the current page comes back with an "ERROR" validation
//   note and stays current.
// - AnswersWithFreshPage(page, values): a result page (a submission that ran, offering its own
//   operation again) asked for its own execute by values: ExecuteOperation never runs the
//   operation again then, it answers a fresh page of it to fill in.
// - ExecuteOperationStep: a follow-up button of a create page opens that operation's page (a
//   "Button" pair naming the page's own id is its own execute);
//   ("Button", "ConfirmExecute") runs the operation the second pair names, but only one of the
//   six create and spare ids (otherwise, or without a second pair, the page stays as it was);
//   the erase pages run only on their own submission; the mode switches submit
//   "ATTR_VALUE_HBA_MODE_ENABLE" or "ATTR_VALUE_HBA_MODE_DISABLE" as the first value. Before any
//   execution the master controller's lock is taken again: while another process holds it the
//   current page comes back with an "ERROR" note and nothing runs.
// - CancelOperation drops the page only; targets and operation id stay.
//
// Thread-safety: as the device manager (one request at a time).
#pragma once

#include <string>

#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

inline constexpr char kErrorControllerInUse[] = "STR_ERROR_CONTROLLER_IN_USE";
inline constexpr char kErrorOperationNotAllowed[] = "STR_ERROR_OPERATION_NOT_ALLOWED";
inline constexpr char kErrorButtonNotOffered[] = "STR_ERROR_BUTTON_NOT_OFFERED";

bool SetOperationTargets(const std::string& operationId);
OperationDetailsHandle GetOperationDetails(const std::string& operationId);
OperationDetailsHandle ExecuteOperation(const NameValueList& values);
bool AnswersWithFreshPage(const OperationDetails& page, const NameValueList& values);
OperationDetailsHandle ExecuteCombineOperation();
void CancelOperation();
OperationDetailsHandle ExecuteOperationStep(const std::string& operationId, NameValueList values,
                                            const std::string& pending);
OperationDetailsHandle GetCombineOperationDetails(const std::string& operationId);
void SetFollowUpOperationButtons(OperationDetails& page, const std::string& note);

}  // namespace KVTSAL
