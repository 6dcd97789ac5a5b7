// BMIC command traits: the compile-time description of one controller command.
//
// A trait is a type with
//   kOpcode              the BMIC opcode (std::uint8_t);
//   kSize                the buffer size in bytes, 1 to 65536 (the zero-filled reply buffer of a
//                        read, the declared size of a write's structure);
//   Structure            the structure that travels in the buffer (a byte block of kSize when the
//                        trait names none);
// and optionally
//   LengthField()        self-sizing reads: where the reply holds its own 32-bit little-endian
//                        length (a StructureCatalogue::FieldPlace);
//   kSecret = true       the data holds passwords, keys or other secrets: the command is never
//                        cached, looked up in the cache or dumped;
//   kRecordsNoSize = true
//                        a fixed-size read on an opcode that a self-sizing structure also uses:
//                        it reads with the opcode's remembered size but never records its own
//                        (SharedOpcodeBmicTrait);
//   SwapFields(bytes, n) big-endian builds only: swaps the structure's multi-byte fields.
// Traits carry no run-time data. Define them from the helpers:
//
//   struct IdentifyControllerTrait : CatalogueSizedBmicTrait<0x11, 1024, "IDENTIFY_CONTROLLER"> {};
//   struct SetEncryptionPasswordTrait : SecretBmicTrait<0x1E, 512> {};
//
// Thread-safety: types only.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"

// The buffer of a trait that names no structure.
template <std::uint32_t Size>
struct BmicBytes {
    std::uint8_t bytes[Size];
};

template <std::uint8_t Opcode, std::uint32_t Size, class StructureType = BmicBytes<Size>>
struct BmicTrait {
    static_assert(Size >= 1 && Size <= 65536, "a BMIC buffer holds 1 to 65536 bytes");
    static constexpr std::uint8_t kOpcode = Opcode;
    static constexpr std::uint32_t kSize = Size;
    using Structure = StructureType;
};

template <std::uint8_t Opcode, std::uint32_t Size, std::uint32_t LengthOffset,
          class StructureType = BmicBytes<Size>>
struct SelfSizingBmicTrait : BmicTrait<Opcode, Size, StructureType> {
    static_assert(LengthOffset + 4 <= Size, "the length field lies inside the buffer");
    static StructureCatalogue::FieldPlace LengthField() { return {LengthOffset, 4}; }
};

// A self-sizing read of a catalogued structure: the reply's length is the structure's
// dwTotalStructureLength, where the catalogue puts it.
template <std::uint8_t Opcode, std::uint32_t Size, StructureCatalogue::FieldName Name,
          class StructureType = BmicBytes<Size>>
struct CatalogueSizedBmicTrait : BmicTrait<Opcode, Size, StructureType> {
    static const StructureCatalogue::FieldPlace& LengthField() {
        return StructureCatalogue::CatalogueField<Name, "dwTotalStructureLength">();
    }
};

template <std::uint8_t Opcode, std::uint32_t Size, class StructureType = BmicBytes<Size>>
struct SecretBmicTrait : BmicTrait<Opcode, Size, StructureType> {
    static constexpr bool kSecret = true;
};

template <class T>
concept BmicTraitType = requires {
    { T::kOpcode } -> std::convertible_to<std::uint8_t>;
    { T::kSize } -> std::convertible_to<std::uint32_t>;
    typename T::Structure;
};

template <class T>
concept SelfSizingBmicTraitType = BmicTraitType<T> && requires {
    { T::LengthField() } -> std::convertible_to<StructureCatalogue::FieldPlace>;
};

// True when the trait's structure states its length only within [its size, 65535] and any other
// claim is to be ignored rather than bounded.
template <class T>
constexpr bool BelievesOnlyPlausibleClaims() {
    if constexpr (requires {
                      { T::kPlausibleClaimsOnly } -> std::convertible_to<bool>;
                  })
        return T::kPlausibleClaimsOnly;
    else
        return false;
}

// A fixed-size read on the opcode of a self-sizing structure (C1h carries both the fixed SSD
// cache unit reads and the self-sizing cache status). Only the self-sizing structure's stated
// length settles the opcode's remembered size: the fixed read grows to a remembered size but
// records none, so its own size never cuts the self-sizing read short.
template <SelfSizingBmicTraitType SelfSizing, std::uint32_t Size,
          class StructureType = BmicBytes<Size>>
struct SharedOpcodeBmicTrait : BmicTrait<SelfSizing::kOpcode, Size, StructureType> {
    static constexpr bool kRecordsNoSize = true;
};

// True when a read of the trait records its size for the opcode when none is remembered.
template <class T>
constexpr bool RecordsItsTransferSize() {
    if constexpr (requires {
                      { T::kRecordsNoSize } -> std::convertible_to<bool>;
                  })
        return !T::kRecordsNoSize;
    else
        return true;
}

// True when the trait declares its data secret.
template <class T>
constexpr bool IsSecretTrait() {
    if constexpr (requires {
                      { T::kSecret } -> std::convertible_to<bool>;
                  })
        return T::kSecret;
    else
        return false;
}

// Controller structures are little-endian: nothing to do on a little-endian host; a big-endian
// build swaps the fields the trait lists. The conversion is its own inverse.
template <class T>
void ConvertControllerByteOrder(std::uint8_t* bytes, std::uint64_t size) {
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (requires { T::SwapFields(bytes, size); }) T::SwapFields(bytes, size);
    } else {
        (void)bytes;
        (void)size;
    }
}
