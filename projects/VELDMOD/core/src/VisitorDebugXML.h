// VisitorDebugXML: writes a device and its subtree as nested XML elements to a stream.
//
// Per device: "<TYPE>", one "<Attribute NAME="value" />" per attribute, one "<Operation Name=...>"
// per runnable operation (with its capability tree when that has classes), one
// "<UnavailableOperation .../>" per refused operation, one "<Association name=...>" per
// association listing the partners' unique ids, then the children, then "</TYPE>". Names and
// values are XML-escaped (device texts may hold "<" or "&"). The text of one visit is collected
// and written in one piece.
//
// Thread-safety: a visit holds the visited device's tree mutex; the visitor itself belongs to one
// thread.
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
