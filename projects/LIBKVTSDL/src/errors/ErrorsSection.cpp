/*
 * Walks a device and its descendants recursively, runs AnalyzeDeviceErrors on each, and hangs a
 * node for each finding directly under the one errors node passed down unchanged, so nesting never
 * shows in the output.
 */
#include "LIBKVTSDL/src/errors/ErrorsSection.h"

#include "LIBKVTSDL/src/DeviceDisplayNames.h"
#include "LIBKVTSDL/src/errors/ErrorAnalysis.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSDL_PRIVATE {

void AddErrorMessages(Common::shared_ptr<Core::Device> device, PropertyHandle errors) {
    if (!device || !errors) return;
    // A fresh map per call keeps devices apart, because AnalyzeDeviceErrors adds to its result
    // without clearing it.
    Common::map<std::string, std::string> found;
    KVTSDL::AnalyzeDeviceErrors(device, found);
    for (const auto& [message, severity] : found)
        MakeErrorMessageNode(device, errors, message, severity);
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
        const Common::shared_ptr<Core::Device> child = *it;
        AddErrorMessages(child, errors);
    }
}

PropertyHandle MakeErrorMessageNode(Common::shared_ptr<Core::Device> device, PropertyHandle parent,
                                    const std::string& message, const std::string& severity) {
    const PropertyHandle node = MakeReportNode("Message");
    // A device without a unique id gets no "id" attribute at all, rather than an empty one.
    if (device->HasAttribute(ATTR_NAME_UNIQUE_ID))
        node->SetAttribute("id", device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    node->SetAttribute("marketingName", DeviceDisplayName(device));
    node->SetAttribute("severity", severity);
    node->SetAttribute("message", message);
    parent->AdoptChild(node);
    return node;
}

}  // namespace KVTSDL_PRIVATE
