// The steps of the physical drive read that deal with NVMe data, write cache, drive-carrier
// authentication, SSD wear, controller encryption, write buffer modes, unique ids, connectors in
// mixed RAID/HBA mode, sanitize capabilities, multi-path state, self-encrypting drives and the
// reasons a drive is unsupported. Each runs at its place in ReadPhysicalDriveInfo's order on the
// context the read gathered; none fails the read.
//
// Thread-safety: no state; runs inside the physical drive read (the tree mutex).
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"

namespace Operations {

class Sanitize;

struct PhysicalDriveReadContext {
    explicit PhysicalDriveReadContext(Schema::PhysicalDrive& read) : drive(read) {}

    Schema::PhysicalDrive& drive;
    Common::shared_ptr<Core::Device> self;
    Common::shared_ptr<Core::Device> adapter;     // nearest array controller or host bus adapter
    Common::shared_ptr<Core::Device> controller;  // nearest array controller (or failed one)
    Common::shared_ptr<Core::Device> arrayController;
    PhysicalDriveIdentify identify;
    std::string interfaceText;
    std::string protocolText;
    std::string smrText;
    std::uint16_t driveIndex = 0;
};

namespace PhysicalDriveSteps {

void NVMeData(PhysicalDriveReadContext& c);
void WriteCache(PhysicalDriveReadContext& c);
void CarrierAuthentication(PhysicalDriveReadContext& c);
void SsdWear(PhysicalDriveReadContext& c);
void Encryption(PhysicalDriveReadContext& c);
void WriteBufferModes(PhysicalDriveReadContext& c);
void UniqueIds(PhysicalDriveReadContext& c);
void Connectors(PhysicalDriveReadContext& c);
void SanitizeCapabilities(PhysicalDriveReadContext& c, const Sanitize& engine);
void MultiPath(PhysicalDriveReadContext& c);
void SelfEncryptingDrive(PhysicalDriveReadContext& c);
void UnsupportedReasons(PhysicalDriveReadContext& c);

}  // namespace PhysicalDriveSteps

}  // namespace Operations
