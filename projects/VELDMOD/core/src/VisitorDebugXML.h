// VisitorDebugXML: writes a device and its subtree as nested XML to a stream: per device "<TYPE>",
// an "<Attribute NAME="value" />" per attribute, an "<Operation Name=...>" per runnable operation
// (with its capability tree when it has classes), an "<UnavailableOperation .../>" per refused one,
// an "<Association name=...>" listing the partners' unique ids, the children, "</TYPE>". Names and
// values are XML-escaped; one visit's text is written in one piece.
// Thread-safety: a visit holds the device's tree mutex; the visitor belongs to one thread.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Common {
class OutputStream;
}
namespace Core {
class Capability;
}

class VisitorDebugXML : public Core::VisitorDevice {
public:
    explicit VisitorDebugXML(Common::shared_ptr<Common::OutputStream> stream);
    ~VisitorDebugXML() override;

    // Writes device and its subtree; status ATTR_VALUE_STATUS_SUCCESS.
    Core::OperationReturn visit(Core::Device& device) override;

private:
    void AppendDevice(Core::Device& device, std::string& out);
    static void AppendCapability(const Core::Capability& capability, std::string& out);

    Common::shared_ptr<Common::OutputStream> stream_;
};
