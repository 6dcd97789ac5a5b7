#include "VELDMOD/core/src/SubtreeText.h"

#include <algorithm>
#include <vector>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Core {

namespace {

void AppendAttributesText(std::string& text, const AttributeSource& source,
                          const std::string& indent) {
    for (auto it = source.AttributesBegin(); it != source.AttributesEnd(); ++it)
        text += indent + it->first + "=" + source.GetAttributeString(it->first) + "\n";
}

// Evaluates the write operations waiting for their evaluation, everywhere in the subtree (or only
// at the devices of only, by their paths below path): a filter may publish attributes on another
// device than its own (its controller), which the text then holds wherever it stands.
void EvaluateOperationsBelow(const DevicePtr& device, const EvaluatedDevices* only = nullptr,
                             const std::string& path = {}) {
    const std::string at = path + "/" + device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    if (only == nullptr || only->contains(at)) device->OperationsBegin();
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        EvaluateOperationsBelow(*it, only, at);
}

// Which devices' operations a text shows: every device's (shown null: SubtreeText, all evaluated
// before), those of shown (by path), or those evaluated now (shown null, all false), added to
// found when given.
struct OperationsShown {
    bool all = true;
    const EvaluatedDevices* shown = nullptr;
    EvaluatedDevices* found = nullptr;
};

std::string SubtreeTextAt(const DevicePtr& device, const std::string& indent,
                          const OperationsShown& operations, const std::string& path) {
    const std::string id = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const std::string at = path + "/" + id;
    std::string text = indent + "device " + id + "\n";
    AppendAttributesText(text, *device, indent + "  ");
    std::vector<std::string> members;
    const bool shown =
        operations.all || (operations.shown != nullptr ? operations.shown->contains(at)
                                                       : !device->AreWriteOperationsPending());
    if (shown && operations.found != nullptr) operations.found->insert(at);
    // Shown pending, the lists hold what the passes made (the reads), not the write operations.
    if (!shown) members.emplace_back("write operations pending");
    for (auto it = shown ? device->OperationsBegin() : device->ListedOperationsBegin();
         it != device->OperationsEnd(); ++it)
        members.push_back("offers " + (*it)->GetNameText());
    for (auto it = shown ? device->UnavailableOperationsBegin()
                         : device->ListedUnavailableOperationsBegin();
         it != device->UnavailableOperationsEnd(); ++it) {
        std::string refusal = "refuses\n";
        AppendAttributesText(refusal, **it, indent + "    ");
        members.push_back(std::move(refusal));
    }
    for (auto it = device->AssociationsBegin(); it != device->AssociationsEnd(); ++it) {
        std::vector<std::string> ids;
        for (auto member = (*it)->DevicesBegin(); member != (*it)->DevicesEnd(); ++member)
            ids.push_back((*member)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        std::sort(ids.begin(), ids.end());
        std::string line = "association " + (*it)->GetName();
        for (const std::string& member : ids) line += " " + member;
        members.push_back(std::move(line));
    }
    std::sort(members.begin(), members.end());
    for (const std::string& line : members) text += indent + "  " + line + "\n";
    std::vector<std::string> children;
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        children.push_back(SubtreeTextAt(*it, indent + "  ", operations, at));
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) text += child;
    return text;
}

std::string SubtreeAttributesTextAt(const DevicePtr& device, const std::string& indent) {
    std::string text = indent + "device " + device->GetAttributeString(ATTR_NAME_UNIQUE_ID) + "\n";
    AppendAttributesText(text, *device, indent + "  ");
    std::vector<std::string> children;
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        children.push_back(SubtreeAttributesTextAt(*it, indent + "  "));
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) text += child;
    return text;
}

}  // namespace

std::string SubtreeAttributesText(const DevicePtr& device) {
    return device ? SubtreeAttributesTextAt(device, "") : std::string();
}

std::string SubtreeText(const DevicePtr& device) {
    if (!device) return std::string();
    EvaluateOperationsBelow(device);
    return SubtreeTextAt(device, "", OperationsShown{}, {});
}

std::string SubtreeTextAsEvaluated(const DevicePtr& device, EvaluatedDevices* evaluated) {
    if (!device) return std::string();
    return SubtreeTextAt(device, "", OperationsShown{false, nullptr, evaluated}, {});
}

std::string SubtreeTextEvaluatedAs(const DevicePtr& device, const EvaluatedDevices& evaluated) {
    if (!device) return std::string();
    EvaluateOperationsBelow(device, &evaluated);
    return SubtreeTextAt(device, "", OperationsShown{false, &evaluated, nullptr}, {});
}

void SpoilAttribute(AttributeSource& source, std::string_view name) {
    std::string entry(name);
    if (entry.empty() || !source.HasAttribute(entry))
        entry = source.AttributesBegin() != source.AttributesEnd() ? source.AttributesBegin()->first
                                                                   : std::string("planted");
    source.SetAttribute(entry, AttributeValue(source.GetAttributeString(entry) + " (stale)"));
}

}  // namespace Core
