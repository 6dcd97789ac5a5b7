/*
 * Builds the text of a device subtree in one string and hands it to the stream with a single
 * write. visit starts the recursion; AppendDevice writes a device's attributes, operations,
 * refused operations and associations and then calls itself per child, while AppendCapability does
 * the same for the capability tree of an operation. Element names go through the same escaping as
 * values. The stream pointer is the one piece of state kept between visits.
 */
#include "VELDMOD/core/src/VisitorDebugXML.h"

#include <vector>

#include "COMMON/src/Streams.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/TreeText.h"

namespace {

// Takes its text by value because TreeText::EscapeXml rewrites its argument in place; the caller's
// string stays as it was.
std::string Escaped(std::string text) {
    TreeText::EscapeXml(text);
    return text;
}

// ` name="value"` with both escaped.
void AppendXmlAttribute(const std::string& name, const std::string& value, std::string& out) {
    out += Escaped(name);
    out += "=\"";
    out += Escaped(value);
    out += "\"";
}

}  // namespace

VisitorDebugXML::VisitorDebugXML(Common::shared_ptr<Common::OutputStream> stream)
    : stream_(stream) {}

VisitorDebugXML::~VisitorDebugXML() = default;

Core::OperationReturn VisitorDebugXML::visit(Core::Device& device) {
    std::string out;
    AppendDevice(device, out);
    // Without a stream the tree is still walked and the text dropped, and the result is the same
    // as after a write.
    if (stream_) stream_->WriteString(out);
    return Core::OperationReturn();
}

void VisitorDebugXML::AppendDevice(Core::Device& device, std::string& out) {
    // The mutex pointer is declared before the lock, so it is destroyed after it and the mutex
    // outlives the unlock. A child's call locks while this lock is held, so the mutex must let one
    // thread enter again where parent and child share it.
    Common::shared_ptr<Core::Device::TreeMutex> mutex = device.GetTreeMutex();
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    const std::string type = Escaped(device.GetAttributeString(ATTR_NAME_TYPE));
    out += "<" + type + ">\n";

    for (auto it = device.AttributesBegin(); it != device.AttributesEnd(); ++it) {
        out += "<Attribute ";
        AppendXmlAttribute(it->first, it->second.ToString(), out);
        out += " />\n";
    }

    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    for (auto it = device.OperationsBegin(); it != device.OperationsEnd(); ++it) {
        out += "<Operation ";
        AppendXmlAttribute("Name", (*it)->GetNameText(), out);
        out += ">";
        Common::shared_ptr<Core::Capability> capability = (*it)->GetCapability(self);
        if (capability && capability->ChildCount() > 0) AppendCapability(*capability, out);
        out += "</Operation>\n";
    }

    for (auto it = device.UnavailableOperationsBegin(); it != device.UnavailableOperationsEnd();
         ++it) {
        out += "<UnavailableOperation ";
        for (auto attribute = (*it)->AttributesBegin(); attribute != (*it)->AttributesEnd();
             ++attribute) {
            // The opening literal ends in a blank already, so the first attribute follows two; XML
            // takes any run of blanks there.
            out += " ";
            AppendXmlAttribute(attribute->first, attribute->second.ToString(), out);
        }
        out += "/>\n";
    }

    for (auto it = device.AssociationsBegin(); it != device.AssociationsEnd(); ++it) {
        out += "<Association ";
        AppendXmlAttribute("name", (*it)->GetName(), out);
        out += ">";
        for (auto partner = (*it)->DevicesBegin(); partner != (*it)->DevicesEnd(); ++partner) {
            out += "<device ";
            // Partners are given by id alone: descending into them would print devices twice, and
            // would not end for two devices associated with each other.
            AppendXmlAttribute(ATTR_NAME_UNIQUE_ID,
                               (*partner)->GetAttributeString(ATTR_NAME_UNIQUE_ID), out);
            out += " />\n";
        }
        out += "</Association>\n";
    }

    // The copy holds its own references, so a child list that changes during the descent neither
    // breaks the loop nor frees a child still to come.
    const std::vector<Common::shared_ptr<Core::Device>> children(device.ChildrenBegin(),
                                                                 device.ChildrenEnd());
    for (const auto& child : children)
        if (child) AppendDevice(*child, out);
    out += "</" + type + ">\n";
}

void VisitorDebugXML::AppendCapability(const Core::Capability& capability, std::string& out) {
    const std::string kind = Escaped(capability.GetKind());
    out += "<" + kind;
    for (auto it = capability.AttributesBegin(); it != capability.AttributesEnd(); ++it) {
        out += " ";
        AppendXmlAttribute(it->first, it->second.ToString(), out);
    }
    out += ">\n";
    for (auto it = capability.ChildrenBegin(); it != capability.ChildrenEnd(); ++it)
        if (*it) AppendCapability(**it, out);
    out += "</" + kind + ">\n";
}
