/*
 * Turns raw identify bytes and bitmaps into text and single values for the drive reads, checking
 * each identify access against both the field and the bytes received.
 */
#include "STORAGEMOD/operations/src/reads/physical/PhysicalReadSupport.h"

#include <cstdio>

#include "COMMON/src/TextHelpers.h"

namespace Operations::PhysicalRead {

std::string IdentifyChars(const PhysicalDriveIdentify& identify,
                          const StructureCatalogue::FieldPlace& field) {
    std::string text;
    // A field the catalogue could not place gives an empty text, which Set then does not publish.
    if (!field.Found()) return text;
    const std::uint8_t* bytes = identify.Bytes();
    const std::uint64_t length = bytes ? identify.ByteSize() : 0;
    for (std::uint64_t k = 0; k < field.size; ++k) {
        const std::uint64_t at = field.offset + k;
        // The length test must come first, as it guards the read beside it.
        if (at >= length || bytes[at] == 0) break;
        text += static_cast<char>(bytes[at]);
    }
    return text;
}

std::uint8_t IdentifyByte(const PhysicalDriveIdentify& identify,
                          const StructureCatalogue::FieldPlace& field, std::uint64_t k) {
    const std::uint8_t* bytes = identify.Bytes();
    if (!bytes || !field.Found() || k >= field.size) return 0;
    const std::uint64_t at = field.offset + k;
    return at < identify.ByteSize() ? bytes[at] : 0;
}

std::string UpperHex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t k = 0; k < count; ++k) {
        // High half first, so the byte A5h becomes "A5".
        text += kDigits[bytes[k] >> 4];
        text += kDigits[bytes[k] & 0x0F];
    }
    return text;
}

std::string LogPageListText(const std::uint8_t* bitmap, std::size_t bits) {
    // All 256 codes at three characters each take 768, so a full bitmap fits with its closing NUL.
    char list[1000] = {};
    for (std::size_t code = 0; code < bits; ++code) {
        if ((bitmap[code / 8] & (1u << (code % 8))) == 0) continue;
        char entry[100];
        // Code 2Fh gives "2f " in lower case, and the space after the last entry stays.
        std::snprintf(entry, sizeof entry, "%02x ", static_cast<unsigned>(code));
        Common::SafeStrCat(list, sizeof list, entry, __FILE__, __LINE__);
    }
    return list;
}

}  // namespace Operations::PhysicalRead
