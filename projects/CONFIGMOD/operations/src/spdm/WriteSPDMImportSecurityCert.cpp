// The import of a certificate chain from a file into an SPDM slot (SpdmOperations.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/RegularFile.h"
#include "CONFIGMOD/operations/src/spdm/SpdmOperations.h"
#include "CONFIGMOD/operations/src/spdm/SpdmSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

using namespace Spdm;

namespace {

// The file's bytes, or nothing with the argument error or failure on result. Only a regular file
// is read, and its open never blocks.
std::optional<std::vector<std::uint8_t>> ReadCertificateFile(const std::string& path,
                                                             Core::OperationReturn& result) {
    Common::RegularFileRead read = Common::ReadRegularFile(path, kMaxImportBytes);
    switch (read.outcome) {
        case Common::FileReadOutcome::Read:
            return std::move(read.bytes);  // the bytes actually read are what is sent
        case Common::FileReadOutcome::Empty:
        case Common::FileReadOutcome::TooLarge:
            result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
            return std::nullopt;
        default:
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_FILE_NAME);
            return std::nullopt;
    }
}

class WriteSPDMImportSecurityCertificateFilter final : public SpdmFilter {
public:
    WriteSPDMImportSecurityCertificateFilter()
        : SpdmFilter(ATTR_NAME_SPDM_SET_SECURITY_CERT_SUPPORTED, true, 1, false) {}
};

}  // namespace

WriteSPDMImportSecurityCertificate::WriteSPDMImportSecurityCertificate()
    : Core::DeviceOperation(7) {}
WriteSPDMImportSecurityCertificate::~WriteSPDMImportSecurityCertificate() = default;

Common::shared_ptr<Core::Capability> WriteSPDMImportSecurityCertificate::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    if (!controller || !ScanSlots(controller, 1, false)) return root;
    // The slot class comes first even when no slot attribute says available (a scan that ended
    // on a slot without status): the page then still asks for a slot.
    root->ReceiveCapability(SlotClass(*controller, 1, false));
    AddFileNameClass(*root);
    return root;
}

Common::shared_ptr<Core::Filter> WriteSPDMImportSecurityCertificate::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSPDMImportSecurityCertificateFilter());
}

Core::OperationReturn WriteSPDMImportSecurityCertificate::visit(
    Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_SLOT)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SLOT);
        return result;
    }
    const std::optional<std::uint8_t> slot = WritableSlot(GetAttributeString(ATTR_NAME_SLOT));
    if (!slot) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SLOT);
        return result;
    }
    if (!HasAttribute(ATTR_NAME_FILE_NAME)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FILE_NAME);
        return result;
    }
    const std::optional<std::vector<std::uint8_t>> chain =
        ReadCertificateFile(GetAttributeString(ATTR_NAME_FILE_NAME), result);
    if (!chain) return result;

    SetControllerSPDMImportSecurityCert::Buffer staging;  // zero-filled, 32768 bytes
    std::uint8_t* bytes = staging.Bytes();
    Common::PutLe32({bytes, kImportBufferSize}, 0, static_cast<std::uint32_t>(chain->size()));
    if (!chain->empty()) std::memcpy(bytes + 4, chain->data(), chain->size());
    SetControllerSPDMImportSecurityCert import(staging, *slot);
    ExecuteAndReport(import, &controller, result);
    return result;
}

}  // namespace Operations
