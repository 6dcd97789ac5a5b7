// The operation commands: the current operation that lasts from request to request (id, targets,
// page), what a submission does per operation id, the pages of operations on several devices, the
// follow-up buttons of a create page. SetOperationTargets: the targets become the selection (none:
// the master alone). ExecuteOperation: without a current page an empty page. A submission naming a
// button the page lacks, or without a "Button" pair where the page has no execute button, runs
// nothing and returns the page with an "ERROR" note; a result page asked for its own execute
// answers a fresh page, never a second run. ExecuteOperationStep: a follow-up button opens its
// page; ("Button", "ConfirmExecute") runs the second pair's operation, one of the six create and
// spare ids only. Before any execution the master controller's lock is taken again: held elsewhere,
// an "ERROR" note and nothing runs. CancelOperation drops the page only.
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
