/*
 * Rewrites replies that are already built, finding each field through the structure catalogue.
 * WriteFieldOverride does the writing for whole replies, for feature pages and for the trial run
 * that checks an override in advance, so all three follow one set of rules. While replies are
 * shaped, a write that fails is counted as an encoding fault and the work goes on. Filling to the
 * stated length reads the length out of the reply, so field overrides must be applied before it to
 * have an effect there.
 */
#include "sim/src/controller/ReplyOverrides.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/src/controller/StructureEncoder.h"

namespace sim {

namespace {

constexpr std::size_t kPageHeader = 4;

// The length is that of the data after the header, stored low byte first; bytes too short for a
// header are grown.
void SetPageHeader(std::vector<std::uint8_t>& bytes, std::uint8_t page, std::uint8_t subPage,
                   std::size_t length) {
    if (bytes.size() < kPageHeader) bytes.resize(kPageHeader, 0);
    bytes[0] = page;
    bytes[1] = subPage;
    bytes[2] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[3] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
}

}  // namespace

bool WriteFieldOverride(const FieldOverride& override, std::string_view structure,
                        std::vector<std::uint8_t>& bytes) {
    StructureWriter writer(structure, bytes.data(), bytes.size());
    std::string_view field = override.field;
    std::uint64_t index = override.index;
    const std::size_t dot = field.find('.');
    if (dot != std::string_view::npos) {
        // "list.member": the member of element `index` of a nested-structure array.
        writer = writer.GetElementWriter(field.substr(0, dot), override.index);
        field = field.substr(dot + 1);
        index = 0;
    }
    // Text wins when an override carries both; an override with neither counts as a failure.
    if (override.text) return writer.SetFieldChars(field, *override.text);
    if (override.number) return writer.SetFieldNumber(field, *override.number, index);
    return false;
}

void ApplyFieldOverrides(const ReplyOverrides& overrides, std::string_view structure,
                         std::vector<std::uint8_t>& reply) {
    for (const FieldOverride& f : overrides.fields) {
        if (f.structure != structure) continue;
        if (!WriteFieldOverride(f, structure, reply)) NoteEncodingFault();
    }
}

void FillToStatedLength(const char* structure, std::uint32_t room,
                        std::vector<std::uint8_t>& reply) {
    StructureCatalogue::RegisterAll();
    // Through the encoder's remembered lookups: every reply of a read comes here.
    const StructureCatalogue::Catalogue& catalogue = StructureCatalogue::Global();
    const std::optional<std::size_t> index = CataloguedStructure(catalogue, structure);
    const StructureCatalogue::FieldInfo* field =
        index ? CataloguedField(catalogue, *index, "dwTotalStructureLength") : nullptr;
    const std::optional<std::uint64_t> offset =
        field ? std::optional<std::uint64_t>(field->offset) : std::nullopt;
    // A structure without the field, or a reply too short to hold it, is left as it is.
    if (!offset || *offset + 4 > reply.size()) return;
    const std::uint64_t stated = Common::GetLe32(reply, static_cast<std::size_t>(*offset));
    // Only ever grows the reply: 64 bytes stating 512 with room for 256 become 256.
    const std::uint64_t length = std::min<std::uint64_t>(stated, room);
    if (length > reply.size()) reply.resize(static_cast<std::size_t>(length), 0);
}

// The cheap checks run first to give a precise message; then the override is really written into a
// zeroed scratch structure, which finds a value or element that does not fit.
std::string CheckFieldOverride(const FieldOverride& override, std::string_view structure) {
    StructureCatalogue::RegisterAll();
    const auto size = StructureCatalogue::StructureSize(structure);
    if (!size) return "the catalogue has no structure \"" + std::string(structure) + "\"";
    // Only the list name before the dot is looked up here; a bad member shows in the trial write.
    const std::string field = override.field.substr(0, override.field.find('.'));
    if (!StructureCatalogue::FindField(structure, field))
        return std::string(structure) + " has no field \"" + field + "\"";
    if (!override.number && !override.text) return "give a value or a text";
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(*size), 0);
    if (!WriteFieldOverride(override, structure, scratch)) {
        return override.text ? override.field + " takes no text"
                             : "the value or element does not fit " + override.field;
    }
    return std::string();
}

bool ShapeFeaturePage(const FeaturePageOverride* override, std::uint8_t page, std::uint8_t subPage,
                      const char* structure, std::vector<std::uint8_t>& bytes) {
    if (!override) return !bytes.empty();
    if (override->absent) return false;
    std::string layout = structure ? structure : "";
    if (!override->structure.empty() && override->structure != layout) {
        // Another layout: its own size, the firmware's values dropped.
        layout = override->structure;
        bytes.assign(
            static_cast<std::size_t>(StructureCatalogue::StructureSize(layout).value_or(0)), 0);
        if (bytes.size() < kPageHeader) NoteEncodingFault();
    }
    // An override with a length can bring up a page the firmware does not answer; without bytes or
    // length the page is left out.
    if (bytes.empty() && !override->length) return false;  // nothing to answer the page with
    // Written before the fields, so a field override may still change the header.
    SetPageHeader(bytes, page, subPage, bytes.size() - kPageHeader);
    for (const FieldOverride& f : override->fields) {
        if (layout.empty() || !WriteFieldOverride(f, layout, bytes)) NoteEncodingFault();
    }
    if (override->length) {
        // The length counts data only, so 10 gives a page of 14 bytes. It comes last and rewrites
        // the header, overruling fields that touched it.
        bytes.resize(kPageHeader + *override->length, 0);
        SetPageHeader(bytes, page, subPage, *override->length);
    }
    return true;
}

}  // namespace sim
