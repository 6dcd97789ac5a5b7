// The controller's SPDM endpoint: four reads (information and capabilities, a slot's status, a
// slot's certificate chain to a file, the authority key id) and two writes (import a chain from a
// file into a slot, invalidate a slot). Reads publish on the controller: the capability flags that
// hold, ATTR_NAME_SPDM_AUTHORITY_KEY_ID, per slot ATTR_NAME_SPDM_SLOT_<n>_VALID / _AVAILABLE. Slot
// queries bypass the command cache; every EBh write drops the controller's cached replies.
// ATTR_NAME_SLOT (reads 0-7, writes 1-7) and ATTR_NAME_FILE_NAME. The chain goes to a temporary
// file renamed into place when complete; a stated length past the bytes received fails. The import
// reads a regular file of 1 to 32764 bytes (without blocking; else ARGUMENT_INVALID). Filters:
// online activation, controller status OK, the operation's ATTR_NAME_SPDM_*_SUPPORTED, then a valid
// or available slot where one is needed (_NOT_APPLICABLE). One thread at a time per object.
#pragma once

#include <cstdint>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

// Asks the controller for one slot's status (when it supports the slot query), publishes the
// slot's two attributes on it and sets valid and available from the answer; without an answer
// nothing is published and both flags keep their values.
void QuerySPDMSlotStatus(std::uint8_t slot, bool& valid, bool& available,
                         Common::shared_ptr<Core::Device> controller);

#define KVT_SPDM_OPERATION(ClassName, Name, Kind)                              \
    class ClassName : public Schema::VisitorArrayController,                   \
                      public Core::DeviceOperation,                            \
                      public Core::CapabilityPublisher {                       \
    public:                                                                    \
        ClassName();                                                           \
        ~ClassName() override;                                                 \
        const char* GetName() const override { return Name; }                  \
        int GetKind() const override { return Kind; }                          \
        Common::shared_ptr<Core::Capability> GetCapability(                    \
            Common::shared_ptr<Core::Device> device) override;                 \
        Common::shared_ptr<Core::Filter> pFilterImpl() const override;         \
        using Core::DeviceOperation::visit;                                    \
        Core::OperationReturn visit(Schema::ArrayController& device) override; \
    }

KVT_SPDM_OPERATION(ReadSPDMControllerInfo, OPERATION_READ_SPDM_CONTROLLER_INFO, KIND_ON_REQUEST);
KVT_SPDM_OPERATION(ReadSPDMSlotInfo, OPERATION_READ_SPDM_SLOT_INFO, KIND_ON_REQUEST);
KVT_SPDM_OPERATION(ReadSPDMSlotCertificateChain, OPERATION_READ_SPDM_SLOT_CERTIFICATE_CHAIN,
                   KIND_ON_REQUEST);
KVT_SPDM_OPERATION(ReadSPDMAuthorityKeyID, OPERATION_READ_SPDM_AUTHORITY_KEY_ID, KIND_READ);
KVT_SPDM_OPERATION(WriteSPDMImportSecurityCertificate, OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE,
                   KIND_ON_REQUEST);
KVT_SPDM_OPERATION(WriteSPDMInvalidateSlot, OPERATION_WRITE_SPDM_INVALIDATE_SLOT, KIND_ON_REQUEST);

#undef KVT_SPDM_OPERATION

}  // namespace Operations
