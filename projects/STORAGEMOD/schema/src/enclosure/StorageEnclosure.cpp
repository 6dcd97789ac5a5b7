#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"

#include <zlib.h>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

namespace {

bool IsPrintable(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) return false;
    }
    return true;
}

}  // namespace

std::string StorageEnclosure::MakeEnclosureKey(const std::string& key) {
    if (IsPrintable(key)) return key;
    // A key with control or non-ASCII bytes: a stable printable stand-in, so the same enclosure
    // keeps its identity from one reenumeration to the next.
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size()));
    return "CHK_" + Common::UInt32ToString(static_cast<unsigned int>(crc));
}

StorageEnclosure::StorageEnclosure(std::uint8_t box, const std::string& serialNumber,
                                   const std::string& key)
    : key_(MakeEnclosureKey(key)) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
    SetAttribute(ATTR_NAME_BOX, Core::AttributeValue(Common::UInt8ToString(box)));
    SetAttribute(ATTR_NAME_SERIAL_NUMBER, Core::AttributeValue(serialNumber));
}

StorageEnclosure::StorageEnclosure(const StorageEnclosure& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<StorageEnclosure>(),
      key_(other.key_),
      cages_(other.cages_),
      sep_(other.sep_),
      driveAddresses_(other.driveAddresses_) {}

StorageEnclosure::~StorageEnclosure() = default;

void StorageEnclosure::AddCageRecord(const CageRecord& record) {
    cages_.PushBack(record);
}

void StorageEnclosure::SetSEP(Common::shared_ptr<Core::Device> sep) {
    sep_ = std::move(sep);
}

void StorageEnclosure::SetDriveAddressList(const AddressList& addresses) {
    driveAddresses_ = addresses;
}

bool StorageEnclosure::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<StorageEnclosure*>(&other);
    return same && same->key_ == key_;
}

bool StorageEnclosure::GetIdentityKey(std::string& key) {
    key = "SE\n" + key_;
    return true;
}

void StorageEnclosure::UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) {
    auto* newer = dynamic_cast<StorageEnclosure*>(rediscovered.Get());
    if (!newer || newer == this) return;
    key_ = newer->key_;
    cages_ = newer->cages_;
    sep_ = newer->sep_;
}

std::string StorageEnclosure::GetIdText() {
    return AdapterIdPrefix(*this, ",SE:") + key_;
}

Core::OperationReturn StorageEnclosure::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorStorageEnclosure>(*this, visitor);
}

}  // namespace Schema
