// The controller's SPDM endpoint: four reads (its information and capabilities, one slot's
// status, one slot's certificate chain written to a file, the authority key identifier) and two
// writes (import a certificate chain from a file into a slot, invalidate a slot).
//
// What the reads learn is published on the controller itself: the information and the capability
// flags (only those that hold, each _TRUE), ATTR_NAME_SPDM_AUTHORITY_KEY_ID (40 upper-case
// hexadecimal digits), and per slot n ATTR_NAME_SPDM_SLOT_<n>_VALID / _AVAILABLE (status 0: valid,
// 1: available, other: neither). Slot queries never come from the command cache; every EBh write
// drops the controller's cached replies.
//
// Parameters: ATTR_NAME_SLOT (reads: 0-7; writes: 1-7, plain decimal) and ATTR_NAME_FILE_NAME.
// The chain is written to a temporary file beside the named one and renamed into place only when
// complete, so a failure leaves an existing file as it was; a length the controller states past
// its chain field or past the bytes received fails. The import reads a regular file of 1 to 32764
// bytes (opened without blocking: a FIFO or device is refused as ATTR_VALUE_STATUS_ARGUMENT_INVALID
// for ATTR_NAME_FILE_NAME); an empty or larger file fails with nothing sent.
//
// Filters (all six): the online-firmware-activation filter on the owning controller, then its
// ATTR_NAME_STATUS OK (else ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK), then the
// operation's ATTR_NAME_SPDM_*_SUPPORTED (else ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED); the
// chain read, the import and the invalidation then scan the slots for one valid (chain read,
// invalidation; slots 1-7 for the invalidation) or available (import, slots 1-7), else
// ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE. Their capabilities offer those slots.
//
// Thread-safety: one thread at a time per object; create one per device or caller through the
// registry's creators.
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
