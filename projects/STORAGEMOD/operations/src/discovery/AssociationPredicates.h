// The rules by which the association operations relate a visited device to a candidate: each
// predicate names its association and the sides it is recorded on and answers Match(visited,
// candidate); a missing attribute, a wrong class or a failed command answers false. Matches: a
// controller's unassigned drives (no HBA-mode ones); an array's data, spare and transient drives by
// its maps; group members; an active spare and the drive it stands in for; a multi-actuator drive's
// LUNs (same location, other ids); a port's drives (mixed mode by connection number, else port
// name); an enclosure's ports (its paths' connectors); a volume's logical drives and remote volumes
// (unique identifier) or physical drives (model part and serial, else WWID; a multi-actuator drive
// only for its LUN's volume); a remote volume's external controller (box index). Inside an
// association index scope candidates are preselected. On the reenumeration thread; no shared state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/AttributeValue.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

using AssociationPredicateBase = Core::DeviceAssociationOperation::AssociationPredicate;

#define KVT_ASSOCIATION_PREDICATE(Name)                                                        \
    class Name : public AssociationPredicateBase {                                             \
    public:                                                                                    \
        using AssociationPredicateBase::AssociationPredicateBase;                              \
        bool Match(const Core::DevicePtr& visited, const Core::DevicePtr& candidate) override; \
    };

// A predicate that preselects candidates inside an association index scope (SourceKeys,
// CandidateKey and KeyKind of Core::DeviceAssociationOperation::AssociationPredicate).
#define KVT_KEYED_ASSOCIATION_PREDICATE(Name)                                                  \
    class Name : public AssociationPredicateBase {                                             \
    public:                                                                                    \
        using AssociationPredicateBase::AssociationPredicateBase;                              \
        bool Match(const Core::DevicePtr& visited, const Core::DevicePtr& candidate) override; \
        bool SourceKeys(const Core::DevicePtr& visited, const std::string& partnerType,        \
                        std::vector<std::uint64_t>& keys) override;                            \
        bool CandidateKey(const Core::DevicePtr& candidate, std::uint64_t& key) override;      \
        const char* KeyKind() const override;                                                  \
    };

KVT_ASSOCIATION_PREDICATE(ArrayControllerUnassignedDrivePredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(DataDrivePredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(SpareDrivePredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(TransientDataDrivePredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(DataDriveMirrorGroupPredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(DataDriveParityGroupPredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(MADrivePredicate)
KVT_ASSOCIATION_PREDICATE(StorageEnclosurePortPredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(StorageVolumeLogicalDrivePredicate)
KVT_ASSOCIATION_PREDICATE(RemoteVolumeExternalControllerPredicate)

#undef KVT_KEYED_ASSOCIATION_PREDICATE
#undef KVT_ASSOCIATION_PREDICATE

// An active spare and the data drives it stands in for, by device number. The logical drives'
// statuses are read once for a spare, not again for each candidate it is offered (every data drive
// of the controller on each reread), and its keys are those drives' numbers: a spare that stands in
// for none is offered none.
class ActiveSparePredicate : public AssociationPredicateBase {
public:
    using AssociationPredicateBase::AssociationPredicateBase;
    bool Match(const Core::DevicePtr& visited, const Core::DevicePtr& candidate) override;
    bool SourceKeys(const Core::DevicePtr& visited, const std::string& partnerType,
                    std::vector<std::uint64_t>& keys) override;
    bool CandidateKey(const Core::DevicePtr& candidate, std::uint64_t& key) override;
    const char* KeyKind() const override;

private:
    // The device numbers spare stands in for in any logical drive of its controller; false when
    // it is no spare with a device number. Read for the last spare asked of, and kept for it.
    bool StandsInFor(const Core::DevicePtr& spare, const std::vector<std::uint16_t>*& drives);

    const Core::Device* spare_ = nullptr;
    std::vector<std::uint16_t> drives_;
};

// A device MADrivePredicate can match at all, on either side: a multi-actuator physical drive
// with a port, box and bay.
bool IsLocatedMultiActuatorDrive(const Core::DevicePtr& device);

class PortDevicePredicate : public AssociationPredicateBase {
public:
    // controller: the port's owning controller (its BMIC transport and mixed-mode flag).
    PortDevicePredicate(const std::string& associationName, std::uint32_t flags,
                        Core::DevicePtr controller);
    bool Match(const Core::DevicePtr& port, const Core::DevicePtr& candidate) override;
    // Without mixed mode a drive matches by its port text: each port is offered the drives of
    // its name only. In mixed mode every drive is tried (the connector bytes decide).
    bool SourceKeys(const Core::DevicePtr& port, const std::string& partnerType,
                    std::vector<std::uint64_t>& keys) override;
    bool CandidateKey(const Core::DevicePtr& candidate, std::uint64_t& key) override;
    const char* KeyKind() const override;

private:
    // The port's ATTR_NAME_PORT_NAME entry, looked up once for the drives offered to one port
    // while its entries stay as they were (ContentStamp).
    const Core::AttributeValue* PortName(const Core::Device& port);

    Core::DevicePtr controller_;
    std::uint8_t mixedMode_;
    const Core::Device* namedPort_ = nullptr;
    std::uint64_t namedStamp_ = 0;
    const Core::AttributeValue* portName_ = nullptr;
};

// The active spares of logical drive (a Schema::LogicalDrive) and the drive index each stands in
// for, from its Sense Logical Drive Status: the active-spare map, and the spare-to-replace entry
// of each spare (bytes up to 128 drives, 16-bit entries behind the offset word beyond; an entry
// outside the reply is left out). Empty when the read fails or the device is no logical drive.
std::map<std::uint16_t, std::uint16_t> ActiveSpareReplacementMap(
    const Core::DevicePtr& logicalDrive);

}  // namespace Operations
