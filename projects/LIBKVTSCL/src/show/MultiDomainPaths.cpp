// CShowOp::PrintMultiDomainPaths: a drive's paths (ATTR_NAME_MULTI_DOMAIN_PATHS, one attribute map
// per path) as an "Active Path:" block and a "Redundant Path(s):" block, nine blanks before each
// title and twelve before each path: "Port: P Box: B Bay: N " and, with a status,
// " - Status: S " (a failed path adds " Path Failure").
#include <string>

#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"

void CShowOp::PrintMultiDomainPaths(Common::shared_ptr<Core::Device> device) const {
    if (!device || !device->HasAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS")) return;
    const Core::AttributeList paths =
        device->GetAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS").ToAttributeList();
    const auto part = [](const std::string& name, const std::string& value) {
        return KVTSCL_PRIVATE::LookupText(name) + ": " + value + " ";
    };
    std::string active, redundant;
    for (const Core::AttributeValue& path : paths) {
        std::string port, box, bay, status;
        bool isActive = false;
        const Core::AttributeMap fields = path.ToAttributeMap();
        for (auto it = fields.Begin(); it != fields.End(); ++it) {
            const std::string& name = it->first;
            const std::string text = it->second.ToString();
            if (name == "ATTR_NAME_PORT")
                port = part(name, text);
            else if (name == "ATTR_NAME_BOX")
                box = part(name, text);
            else if (name == "ATTR_NAME_BAY")
                bay = part(name, text);
            else if (name == "ATTR_NAME_STATUS")
                status = part(name, text);
            else if (name == "ATTR_NAME_IS_PATH_ACTIVE")
                isActive = text == "ATTR_VALUE_IS_PATH_ACTIVE_TRUE";
            else if (name == "ATTR_NAME_MULTI_DOMAIN_STATUS" &&
                     text == "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE")
                status += " " + KVTSCL_PRIVATE::LookupText(text);
        }
        std::string segment = "\n            " + port + box + bay;
        if (!status.empty()) segment += " - " + status;
        (isActive ? active : redundant) += segment;
    }
    std::string output;
    if (!active.empty()) output = "         Active Path:" + active;
    if (!redundant.empty()) {
        if (!output.empty()) output += "\n";
        output += "         Redundant Path(s):" + redundant;
    }
    if (!output.empty()) showPrinter.PrintLine(output);
}
