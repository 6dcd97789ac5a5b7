// The open operation pages of every client. Each page the browser opens (GetOperationDetails,
// GetSettingDetails, ExecuteCombineOperation) starts a dialogue with an identity of its own, a
// random text the page sends back as the pair ("PageId", id) with each submission
// (ExecuteOperation) and with its cancel (CancelOperation). A dialogue keeps what the browser
// layer's one current operation held when the page was answered: the page, the operation
// targets, the selection, the operation id and the array the dialogue made. A submission first
// puts that back (selecting the dialogue's devices again when another page changed the
// selection), runs the page's step, and keeps the new state under the same identity; so a
// submission runs only the page its own client opened, on that page's devices, whatever other
// windows, tabs or scripts opened since. A result page asked to run again answers a fresh page of
// its operation under a new identity and stays the result of its own: the same submission
// repeated (a double click, a retry after a time-out) never runs twice; a new run is submitted
// from the fresh page.
//
// A submission without an identity, or with one no open dialogue has (never given, cancelled,
// or dropped as the oldest of more than kOpenDialogueLimit), runs nothing: its answer is a page
// with one "ERROR" note, kErrorPageNotOpen, and a Dismiss button. So is one whose devices are
// no longer there (kErrorDeviceGone). A refused page (an operation the menus do not offer) is a
// dialogue too, and every submission of it answers the same refusal.
//
// Thread-safety: none; one request at a time.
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
// CancelOperation: the dialogue of the identity pair ends (nothing else when there is none).
void CloseOperationPage(const NameValueList& pairs);

// Every dialogue ends (tests, library teardown).
void CloseAllOperationPages();

}  // namespace KVTSAL
