// The rules by which the association operations relate a visited device to a candidate.
//
// Each predicate names its association and the sides it is recorded on (the flags of
// Core::DeviceAssociationOperation::AssociationPredicate) and answers Match(visited, candidate).
// A missing attribute, a device of the wrong class or a failed command answers false; command
// failures go into local results only.
//
//   ArrayControllerUnassignedDrivePredicate  the candidate's ATTR_NAME_DRIVE_TYPE is UNASSIGNED
//       (HBA-mode drives are not linked).
//   DataDrivePredicate, SpareDrivePredicate, TransientDataDrivePredicate  the drive's map index
//       is set in the array's data, spare or transient data map.
//   DataDriveMirrorGroupPredicate, DataDriveParityGroupPredicate  the group's member list holds
//       the drive's map index.
//   ActiveSparePredicate  a spare and a data drive, and some logical drive below the spare's
//       adapter lists the spare as an active spare standing in for that data drive
//       (ActiveSpareReplacementMap, one Sense Logical Drive Status per logical drive).
//   MADrivePredicate  two distinct multi-actuator drive devices (different unique ids) at the
//       same port, box and bay.
//   PortDevicePredicate  built with the port's controller: in mixed mode the drive's Identify
//       Physical Drive names the port's connection number among its four connector bytes (a
//       connection number not held as an 8-bit value counts as 0); otherwise the port's name
//       equals the drive's ATTR_NAME_PORT.
//   StorageEnclosurePortPredicate  the port's name is the connector of one of the enclosure's
//       paths, as Sense Bus Parameters (65h) of its box reports them.
//   StorageVolumeLogicalDrivePredicate  logical drives and remote volumes by the volume's unique
//       identifier; physical drives by model (a part of the drive's trimmed model) and serial
//       number, else by WWID; a multi-actuator drive only for the volume of its LUN.
//   RemoteVolumeExternalControllerPredicate  equal ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX texts.
//
// Inside an association index scope the array and group predicates preselect drives by drive map
// index, logical drives and remote volumes are preselected by a hash of the volume's unique
// identifier, and the active-spare and multi-actuator predicates try no candidate for a source
// that cannot match any.
//
// Thread-safety: built and used on the reenumeration thread; no shared state.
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
KVT_KEYED_ASSOCIATION_PREDICATE(ActiveSparePredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(MADrivePredicate)
KVT_ASSOCIATION_PREDICATE(StorageEnclosurePortPredicate)
KVT_KEYED_ASSOCIATION_PREDICATE(StorageVolumeLogicalDrivePredicate)
KVT_ASSOCIATION_PREDICATE(RemoteVolumeExternalControllerPredicate)

#undef KVT_KEYED_ASSOCIATION_PREDICATE
#undef KVT_ASSOCIATION_PREDICATE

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
