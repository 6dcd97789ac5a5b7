// What the physical drive reads share: the publishing forms (set unless empty, always set, yes/no
// pairs), texts of identify fields and the hex and page-list texts.
//
// Thread-safety: no state; callers run inside an operation on the drive (the tree mutex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "STORAGEMOD/operations/src/reads/controller/PublisherSupport.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Operations::PhysicalRead {

// Set: an empty text never replaces an older value. The names are interned, never copied.
inline void Set(Core::AttributeSubscriber& drive, const char* name,
                const Core::AttributeValue& value) {
    SetNamedUnlessEmpty(drive, name, value);
}
// Always set, empty or not.
inline void SetAlways(Core::AttributeSubscriber& drive, const char* name,
                      const Core::AttributeValue& value) {
    drive.SetAttribute(Core::InternAttributeName(name), value);
}
inline void SetBoolean(Core::AttributeSubscriber& drive, const BooleanAttribute& attribute,
                       bool value) {
    Set(drive, attribute.name,
        Core::AttributeValue(value ? attribute.trueValue : attribute.falseValue));
}

// The bytes of a field of the identify data up to its first NUL, never past the bytes received.
std::string IdentifyChars(const PhysicalDriveIdentify& identify,
                          const StructureCatalogue::FieldPlace& field);
template <StructureCatalogue::FieldName F>
std::string IdentifyText(const PhysicalDriveIdentify& identify) {
    return IdentifyChars(identify, Schema::Field::PhysicalDriveStatus<F>());
}
// Byte k of a field of the identify data; 0 outside the field or the bytes received.
std::uint8_t IdentifyByte(const PhysicalDriveIdentify& identify,
                          const StructureCatalogue::FieldPlace& field, std::uint64_t k);
template <StructureCatalogue::FieldName F>
std::uint8_t IdentifyFieldByte(const PhysicalDriveIdentify& identify, std::uint64_t k) {
    return IdentifyByte(identify, Schema::Field::PhysicalDriveStatus<F>(), k);
}

// Upper-case hex, two digits per byte, no separator.
std::string UpperHex(const std::uint8_t* bytes, std::size_t count);

// "%02x " for each set bit of the bitmap below `bits`, ascending (a 1,000-byte text at most).
std::string LogPageListText(const std::uint8_t* bitmap, std::size_t bits);

}  // namespace Operations::PhysicalRead
