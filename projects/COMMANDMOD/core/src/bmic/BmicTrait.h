// BMIC command traits, the compile-time description of one controller command: kOpcode; kSize (1 to
// 65536: a read's zero-filled reply buffer, a write's structure size); Structure (a byte block of
// kSize when none is named); optionally LengthField() (a self-sizing read's own 32-bit
// little-endian length), kSecret (never cached, looked up or dumped), kRecordsNoSize (a fixed read
// sharing its opcode with a self-sizing structure: uses the remembered size, never records its
// own), kChanges or ChangesFor(data, length) (what a write may change: everything unless declared
// less), kHeld (a logical-drive read a held scope keeps) and SwapFields (big-endian builds). Traits
// carry no run-time data; define them from the helpers (CatalogueSizedBmicTrait, SecretBmicTrait,
// ...).
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"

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

// A write that changes the logical drive it addresses and nothing else.
template <std::uint8_t Opcode, std::uint32_t Size, class StructureType = BmicBytes<Size>>
struct OneLogicalDriveBmicTrait : BmicTrait<Opcode, Size, StructureType> {
    static constexpr Interface::SysMod::Command::Changes kChanges =
        Interface::SysMod::Command::Changes::OneLogicalDrive;
};

// What a write of the trait with data may change: its ChangesFor when it has one, else its
// kChanges, else everything.
template <class T>
Interface::SysMod::Command::Changes ChangesOf(const std::uint8_t* data, std::uint32_t length) {
    if constexpr (requires { T::ChangesFor(data, length); })
        return T::ChangesFor(data, length);
    else if constexpr (requires { T::kChanges; })
        return T::kChanges;
    else
        return Interface::SysMod::Command::Changes::Everything;
}

// True when the trait declares its reads held.
template <class T>
constexpr bool IsHeldTrait() {
    if constexpr (requires {
                      { T::kHeld } -> std::convertible_to<bool>;
                  })
        return T::kHeld;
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
