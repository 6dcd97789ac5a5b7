// What the discoveries behind an array controller share about the Sense Bus Parameters reply (BMIC
// 65h) and the character fields of controller replies. Every read is bounded by the bytes received
// (a number not wholly inside reads 0, a text keeps the bytes inside); places come from the
// catalogue.
// - ReplyNumber / ReplyText (up to the first NUL) / ReplyChars (all bytes). BoxAnswers:
//   bInquiryValid, bBayCount or bExpanderCount non-zero.
// - LongConnectorName: entry `path` of the eight 8-character names, cut at NUL and trimmed; empty
//   for a path of 8 or more.
// - BusPortName: the active path's long name where supported, else sPhysicalPort's two characters
//   up to the first NUL. No state.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/inc/SharedPtr.h"

namespace Operations {

using BusParametersReply = Common::copy_ptr<SenseBusParametersTrait::Structure>;

// Boxes behind a controller; paths of a box; characters of a short (sPhysicalPort) port name.
inline constexpr std::uint8_t kMaxBoxCount = 16;
inline constexpr std::uint64_t kBoxPaths = 8;
inline constexpr std::uint64_t kShortPortNameWidth = 2;

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& BusField() {
    return StructureCatalogue::CatalogueField<"SENSE_BUS_PARAMETERS", F>();
}

// A field of a box's inquiry data (BOX_INQUIRY_DATA within boxInquiryData).
template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& BoxInquiryField() {
    static const StructureCatalogue::FieldPlace place = BusField<"boxInquiryData">().Within(
        StructureCatalogue::CatalogueField<"BOX_INQUIRY_DATA", F>());
    return place;
}

std::uint64_t ReplyNumber(const std::uint8_t* bytes, std::uint64_t length,
                          const StructureCatalogue::FieldPlace& field);
std::string ReplyText(const std::uint8_t* bytes, std::uint64_t length,
                      const StructureCatalogue::FieldPlace& field);
std::string ReplyChars(const std::uint8_t* bytes, std::uint64_t length,
                       const StructureCatalogue::FieldPlace& field);

template <class T>
std::uint64_t ReplyNumber(const Common::copy_ptr<T>& reply,
                          const StructureCatalogue::FieldPlace& field) {
    return ReplyNumber(reply.Bytes(), reply.ByteSize(), field);
}
template <class T>
std::string ReplyText(const Common::copy_ptr<T>& reply,
                      const StructureCatalogue::FieldPlace& field) {
    return ReplyText(reply.Bytes(), reply.ByteSize(), field);
}
template <class T>
std::string ReplyChars(const Common::copy_ptr<T>& reply,
                       const StructureCatalogue::FieldPlace& field) {
    return ReplyChars(reply.Bytes(), reply.ByteSize(), field);
}

bool BoxAnswers(const BusParametersReply& reply);

std::string LongConnectorName(const std::uint8_t* bytes, std::uint64_t length,
                              const StructureCatalogue::FieldPlace& names, std::uint64_t path);

std::string BusPortName(const BusParametersReply& reply, bool longNamesSupported);

}  // namespace Operations
