// Schema::StorageEnclosure: a box of drive bays behind an array controller (reported by Sense Bus
// Parameters) or a CSMI HBA (a SEP behind an expander). Identity is the enclosure key, which
// survives reenumeration; a key with a byte outside 0x20-0x7E becomes "CHK_" and the CRC-32 of its
// bytes (an empty key stays empty). Id text: the unique id of the parent's owning adapter (array
// controller, else HBA, else failed controller), ",SE:" and the key ("SE:" and the key without
// one). It carries the cage records (box index, bay offset) it answers for, the SEP found with it
// behind an adapter (kept alive until SEP discovery adopts it) and the addresses of that SEP's
// expander drives; UpdateFrom takes key, cage records and SEP but keeps the drive list. BMIC
// commands go through the parent. The constructor publishes ATTR_NAME_TYPE, ATTR_NAME_BOX and
// ATTR_NAME_SERIAL_NUMBER (as given). As Core::Device; members under the tree mutex.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class StorageEnclosure
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      StorageEnclosure>,
      public BMICForwardDevice,
      public DeviceOperationRegistry<StorageEnclosure> {
public:
    // (box index, bay offset): one box of the enclosure as the controller reports it.
    using CageRecord = Common::pair<unsigned char, unsigned char>;
    using CageList = Common::list<CageRecord>;
    using AddressList = Common::list<std::string>;

    StorageEnclosure(std::uint8_t box, const std::string& serialNumber, const std::string& key);
    // Key, cage records, drive addresses and attributes copied; the SEP shared; new mutex (Clone).
    StorageEnclosure(const StorageEnclosure& other);
    ~StorageEnclosure() override;

    const std::string& GetEnclosureKey() const { return key_; }
    // The cage records, front to back.
    const CageList& GetCageList() const { return cages_; }
    // Appends one record.
    void AddCageRecord(const CageRecord& record);
    void AddCageRecord(unsigned char boxIndex, unsigned char bayOffset) {
        AddCageRecord(CageRecord(boxIndex, bayOffset));
    }
    // Replaces the SEP handle (empty: none).
    void SetSEP(Common::shared_ptr<Core::Device> sep);
    Common::shared_ptr<Core::Device> GetSEP() const { return sep_; }
    // A copy of the drive address list.
    AddressList GetDriveAddressList() const { return driveAddresses_; }
    // Replaces the drive address list by a copy of addresses.
    void SetDriveAddressList(const AddressList& addresses);

    // Another StorageEnclosure with the same key, byte for byte.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    // From a newer StorageEnclosure: key, cage records and SEP; the drive address list stays.
    void UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) override;
    std::string GetIdText() override;
    // Schema::VisitorStorageEnclosure's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

    // The key stored for a key argument: unchanged when printable, else "CHK_<crc>".
    static std::string MakeEnclosureKey(const std::string& key);

private:
    std::string key_;
    CageList cages_;
    Common::shared_ptr<Core::Device> sep_;
    AddressList driveAddresses_;
};

}  // namespace Schema
