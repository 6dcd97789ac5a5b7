/*
 * Reads numbers, texts and port names out of controller replies whose length may be shorter than
 * the catalogue's layout. Text reads first cut the field to the bytes received, and number reads
 * pass a span of that same length to the catalogue's reader. The port name helpers build on these
 * reads, so a short reply gives zeros and empty or shortened texts instead of a read past the end.
 */
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"

#include <algorithm>
#include <span>

#include "COMMON/src/FieldText.h"
#include "COMMON/src/TextHelpers.h"

namespace Operations {

namespace {

constexpr std::uint64_t kLongNameWidth = 8;

// The part of field that lies inside length bytes (size 0 when none does).
StructureCatalogue::FieldPlace Clip(std::uint64_t length,
                                    const StructureCatalogue::FieldPlace& field) {
    // The offset test must come before the subtraction, which is unsigned and would wrap for a
    // field that starts beyond the reply. A field of 8 bytes at offset 10 in a 14-byte reply
    // becomes 4 bytes at offset 10.
    if (!field.Found() || field.offset >= length) return {0, 0};
    return {field.offset, std::min(field.size, length - field.offset)};
}

}  // namespace

std::uint64_t ReplyNumber(const std::uint8_t* bytes, std::uint64_t length,
                          const StructureCatalogue::FieldPlace& field) {
    if (bytes == nullptr) return 0;
    return StructureCatalogue::ReadField(std::span(bytes, length), field);
}

std::string ReplyText(const std::uint8_t* bytes, std::uint64_t length,
                      const StructureCatalogue::FieldPlace& field) {
    const auto inside = Clip(length, field);
    if (bytes == nullptr || inside.size == 0) return std::string();
    return Common::MakeStringFromField(bytes + inside.offset, inside.size);
}

std::string ReplyChars(const std::uint8_t* bytes, std::uint64_t length,
                       const StructureCatalogue::FieldPlace& field) {
    const auto inside = Clip(length, field);
    if (bytes == nullptr || inside.size == 0) return std::string();
    // Built from pointer and count, so NUL bytes inside the field stay in the string.
    return std::string(reinterpret_cast<const char*>(bytes + inside.offset), inside.size);
}

// Fields outside the reply read as 0, so an empty reply counts as no answer.
bool BoxAnswers(const BusParametersReply& reply) {
    return ReplyNumber(reply, BusField<"bInquiryValid">()) != 0 ||
           ReplyNumber(reply, BusField<"bBayCount">()) != 0 ||
           ReplyNumber(reply, BusField<"bExpanderCount">()) != 0;
}

std::string LongConnectorName(const std::uint8_t* bytes, std::uint64_t length,
                              const StructureCatalogue::FieldPlace& names, std::uint64_t path) {
    // A path number of 8 or more names no entry: it is never turned into an offset.
    if (path >= kBoxPaths) return std::string();
    return Common::Trim(ReplyText(bytes, length, names.Element(path, kLongNameWidth)));
}

std::string BusPortName(const BusParametersReply& reply, bool longNamesSupported) {
    std::string port;
    // If the reply ends before the active path number, the path reads as 0 and the first entry is
    // tried.
    if (longNamesSupported)
        port = LongConnectorName(reply.Bytes(), reply.ByteSize(), BusField<"bLongConnectorName">(),
                                 ReplyNumber(reply, BusField<"bActivePathNumber">()));
    // Also reached when the long name was blank, because trimming leaves it empty. The short name
    // is not trimmed.
    if (port.empty()) port = ReplyText(reply, BusField<"sPhysicalPort">());
    return port;
}

}  // namespace Operations
