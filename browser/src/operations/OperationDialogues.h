// The open operation pages of every client. Each page the browser opens starts a dialogue with a
// random identity the page sends back as ("PageId", id) with each submission and cancel. A dialogue
// keeps what the one current operation held when answered (page, targets, selection, operation id,
// the array it made); a submission puts that back, runs the step and keeps the new state, so it
// runs only its own client's page on that page's devices. A result page asked to run again answers
// a fresh page under a new identity, so a repeated submission never runs twice.
// A submission without a known identity (never given, cancelled, dropped past kOpenDialogueLimit)
// runs nothing: a page with one "ERROR" note (kErrorPageNotOpen) and a Dismiss button; so does one
// whose devices went (kErrorDeviceGone). A refused page is a dialogue whose every submission
// answers the refusal. One request at a time.
#pragma once

#include <cstddef>
#include <string>

#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"
#include "browser/src/operations/TargetIdentity.h"  // kErrorDeviceGone

namespace KVTSAL {

inline constexpr char kPageIdName[] = "PageId";
inline constexpr char kErrorPageNotOpen[] = "STR_ERROR_PAGE_NOT_OPEN";
inline constexpr std::size_t kOpenDialogueLimit = 32;

// A page as answered to the browser, with the identity its submissions must carry (empty for a
// page that is no dialogue's).
struct DialoguePage {
    OperationDetailsHandle page;
    std::string pageId;
};

// GetOperationDetails (and GetSettingDetails) of an offered operation, else its refusal; with an
// identity (a page opened from a tree entry: deviceId as the listing gave it), a device that has
// since gone or changed is refused too.
DialoguePage OpenOperationPage(const std::string& operationId, const std::string& deviceId = {},
                               const std::string& identity = {});
// ExecuteCombineOperation of an offered operation, else its refusal.
DialoguePage OpenCombinedOperationPage(const std::string& operationId);
// ExecuteOperation: pairs are the request's, the identity pair among them (taken out before the
// page's step sees them).
DialoguePage SubmitOperationPage(const NameValueList& pairs);
// The operation and the one device of the open page the identity pair names; false for none, a
// refusal, or a page on several devices. Nothing is run or reselected.
bool OpenPageTarget(const NameValueList& pairs, std::string& operationId, std::string& deviceId);
// CancelOperation: the dialogue of the identity pair ends (nothing else when there is none).
void CloseOperationPage(const NameValueList& pairs);

// Every dialogue ends (tests, library teardown).
void CloseAllOperationPages();

}  // namespace KVTSAL
