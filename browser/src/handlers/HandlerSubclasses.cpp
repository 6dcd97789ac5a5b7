// What the multi-device handlers share: capability values, the checked one-device run, the result
// pages; the page utilities; the join page's result.

#include "browser/src/handlers/HandlerSubclasses.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"

namespace KVTSAL {

void SortStrings(StringList::iterator first, StringList::iterator last) {
    const std::ptrdiff_t n = last - first;
    for (std::ptrdiff_t pass = 1; pass < n; ++pass)
        for (StringList::iterator it = first; it + 1 != last - (pass - 1); ++it)
            if (!(*it < *(it + 1))) std::swap(*it, *(it + 1));
}

std::size_t InsertStringsNotIn(StringList::const_iterator first1, StringList::const_iterator last1,
                               StringList::const_iterator first2, StringList::const_iterator last2,
                               StringList& target, std::size_t position) {
    // The ranges may lie in target itself: take the missing texts first, then insert.
    std::vector<std::string> missing;
    while (first1 != last1 && first2 != last2) {
        if (*first1 < *first2) {
            missing.push_back(*first1++);
        } else {
            if (!(*first2 < *first1)) ++first1;
            ++first2;
        }
    }
    for (; first1 != last1; ++first1) missing.push_back(*first1);
    std::vector<std::string> items(target.begin(), target.end());
    if (position > items.size()) position = items.size();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), missing.begin(),
                 missing.end());
    target.Assign(items.begin(), items.end());
    return position + missing.size();
}

void ParseFloat(const std::string& text, float& value) {
    value = static_cast<float>(std::atof(text.c_str()));
}

std::string CapabilityAttributeName(const Common::shared_ptr<Core::Capability>& capabilityClass) {
    if (!capabilityClass) return std::string();
    for (auto a = capabilityClass->AttributesBegin(); a != capabilityClass->AttributesEnd(); ++a)
        if (a->first == ATTR_NAME_ATTRIBUTE_NAME && a->second.ToString() != ATTR_NAME_INTERFACE)
            return a->second.ToString();
    return std::string();
}

CapabilityValues ReadCapabilityValues(const Common::shared_ptr<Core::Capability>& root) {
    CapabilityValues values;
    if (!root) return values;
    for (auto c = root->ChildrenBegin(); c != root->ChildrenEnd(); ++c) {
        const std::string name = CapabilityAttributeName(*c);
        if (!*c) continue;
        for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i) {
            if (!*i) continue;
            CapabilityValue value;
            value.instance = *i;
            value.hasAttribute = !name.empty() && (*i)->HasAttribute(name);
            if (value.hasAttribute) value.value = (*i)->GetAttributeString(name);
            value.isCurrent =
                (*i)->AttributeEquals("ATTR_NAME_CURRENT_VALUE", "ATTR_VALUE_CURRENT_VALUE_TRUE");
            value.isDefault =
                (*i)->AttributeEquals("ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE");
            values.PushBack(value);
        }
    }
    return values;
}

bool OffersOperation(const Common::shared_ptr<Core::Device>& device,
                     const std::string& operationName) {
    if (!device) return false;
    device->CreateOperations();
    return device->HasOperation(operationName);
}

CapabilityValues ReadOperationValues(const Common::shared_ptr<Core::Device>& device,
                                     const std::string& operationName) {
    if (!OffersOperation(device, operationName)) return CapabilityValues();
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    return operation ? ReadCapabilityValues(operation->GetCapability(device)) : CapabilityValues();
}

DeviceRun RunDeviceOperation(const Common::shared_ptr<Core::Device>& device,
                             const std::string& operationName, const NameValueList& arguments) {
    using Outcome = KVTCOMMON::PerformResult::Outcome;
    PagePerformer performer(false);
    const KVTCOMMON::PerformResult perform = performer.Perform(
        KVTCOMMON::PerformRequest{device, operationName, arguments, {}, KVTCOMMON::PickOf(device)});
    DeviceRun run;
    run.result = perform.result;
    switch (perform.outcome) {
        case Outcome::NotRun:
            run.outcome =
                perform.availability.kind == KVTCOMMON::OperationAvailability::Kind::DeviceGone ||
                        perform.availability.kind ==
                            KVTCOMMON::OperationAvailability::Kind::DeviceChanged
                    ? DeviceRunOutcome::NotValid
                    : DeviceRunOutcome::NotOffered;
            break;
        case Outcome::ControllerLocked:
            run.outcome = DeviceRunOutcome::Failed;
            run.reason = kErrorControllerInUse;
            break;
        case Outcome::NoStatus:
            run.outcome = DeviceRunOutcome::NoStatus;
            break;
        case Outcome::Succeeded:
            run.outcome = DeviceRunOutcome::Succeeded;
            break;
        case Outcome::Failed:
            run.outcome = DeviceRunOutcome::Failed;
            run.reason = perform.failureReason;
            break;
    }
    return run;
}

std::string PortNameLine(const Common::shared_ptr<Core::Device>& device) {
    const std::string name =
        device ? device->GetAttributeString(ATTR_NAME_PORT_NAME) : std::string();
    return "STR_PORT_NAME_X|" + EscapeOperationValue(name);
}

void FillErrorPage(OperationDetails& page, const StringList& lines, const std::string& note,
                   const char* action) {
    page.Notes.Clear();
    page.Notes.PushBack(OperationMessage("ERROR", lines));
    if (!note.empty()) page.Notes.PushBack(OperationMessage("NOTE", note));
    page.Buttons.Clear();
    page.Buttons.PushBack(OperationButton("STR_DISMISS", true, action));
    page.Status = "ExecutedWithError";
    page.ReturnDevice.clear();
    page.InvalidateAllDeviceTypes();
}

void FillSetAllSuccessPage(OperationDetails& page, const std::string& note) {
    page.Notes.Clear();
    page.Notes.PushBack(OperationMessage("NOTE", note));
    page.Buttons.Clear();
    page.Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    page.Status = "ExecutedWithMessage";
    page.InvalidateAllDeviceTypes();
}

void SALJoinArrayOperationHandler::BuildResultPage(Core::OperationReturn result,
                                                   OperationDetailsHandle page) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    if (Device) {
        Device->Refresh();
        globals.OperationDeviceIds.Clear();
        globals.OperationDeviceIds.PushBack(Device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
    SALOperationHandler::BuildResultPage(result, page);
}

}  // namespace KVTSAL
