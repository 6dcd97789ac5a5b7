#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"

#include <algorithm>

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

// Bit 20 of dwYetMoreControllerFlags: the later flag words are valid (with the length test).
constexpr std::uint32_t kLaterFlagsValid = 0x00100000;
constexpr std::uint32_t kFeaturePagesSupported = 0x80000000;

const CataloguedField& YetMoreFlags() {
    static const CataloguedField field("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags");
    return field;
}
const CataloguedField& FixedLength() {
    static const CataloguedField field("IDENTIFY_CONTROLLER", "dwFixedStructureLength");
    return field;
}
const CataloguedField& EvenMoreFlags() {
    static const CataloguedField field("IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags");
    return field;
}
const CataloguedField& ExtraFlags() {
    static const CataloguedField field("IDENTIFY_CONTROLLER", "dwExtraControllerFlags");
    return field;
}

// The later field counts: bit 20 set and the fixed length beyond its offset.
bool Counts(const IdentifyData& identify, const CataloguedField& field) {
    return (YetMoreFlags().Number(identify) & kLaterFlagsValid) != 0 &&
           FixedLength().Number(identify) > field.Offset();
}

}  // namespace

const StructureCatalogue::FieldPlace& CataloguedField::Place() const {
    std::call_once(once_, [this] { place_ = StructureCatalogue::LocateField(structure_, field_); });
    return place_;
}

bool CataloguedField::Inside(std::uint64_t length) const {
    const StructureCatalogue::FieldPlace& place = Place();
    return place.Found() && place.offset <= length && place.size <= length - place.offset;
}

std::uint64_t CataloguedField::Offset() const {
    return Place().Found() ? Place().offset : 0;
}

std::uint64_t CataloguedField::Size() const {
    return Place().size;
}

std::uint64_t CataloguedField::Number(const std::uint8_t* bytes, std::uint64_t length) const {
    if (bytes == nullptr || !Inside(length)) return 0;
    return Common::GetInteger({bytes, length}, Place().offset,
                              static_cast<unsigned>(std::min<std::uint64_t>(Place().size, 8)),
                              std::endian::little);
}

std::string CataloguedField::Text(const std::uint8_t* bytes, std::uint64_t length) const {
    std::string text = AllBytes(bytes, length);
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
}

std::string CataloguedField::AllBytes(const std::uint8_t* bytes, std::uint64_t length) const {
    if (bytes == nullptr || !Inside(length)) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes + Place().offset), Place().size);
}

FeaturePageView::FeaturePageView(const FeaturePageData& pages, std::uint8_t page,
                                 std::uint8_t subPage) {
    static const CataloguedField pageLength("SENSE_FEATURE_PAGE_HEADER", "wPageLength");
    const std::uint8_t* found = FindFeaturePage(pages.Bytes(), pages.ByteSize(), page, subPage);
    if (found == nullptr) return;
    bytes_ = found;
    available_ = pages.ByteSize() - static_cast<std::uint64_t>(found - pages.Bytes());
    pageLength_ = static_cast<std::uint16_t>(pageLength.Number(bytes_, available_));
}

std::uint64_t FeaturePageView::NumberInPage(const CataloguedField& field) const {
    return NumberInPage(field.Offset(), field.Size());
}

std::uint64_t FeaturePageView::NumberInPage(std::uint64_t offset, std::uint64_t size) const {
    if (bytes_ == nullptr) return 0;
    const std::uint64_t end = std::min<std::uint64_t>(available_, std::uint64_t{4} + pageLength_);
    const std::uint64_t width = std::min<std::uint64_t>(size, 8);
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < width && offset + i < end; ++i)
        value |= std::uint64_t{bytes_[offset + i]} << (8 * i);
    return value;
}

bool IdentifyHasEvenMoreControllerFlags(const IdentifyData& identify) {
    return Counts(identify, EvenMoreFlags());
}

bool IdentifyHasExtraControllerFlags(const IdentifyData& identify) {
    return Counts(identify, ExtraFlags());
}

bool IdentifySupportsFeaturePages(const IdentifyData& identify) {
    return (EvenMoreControllerFlags(identify) & kFeaturePagesSupported) != 0;
}

std::uint32_t EvenMoreControllerFlags(const IdentifyData& identify) {
    if (!IdentifyHasEvenMoreControllerFlags(identify)) return 0;
    return static_cast<std::uint32_t>(EvenMoreFlags().Number(identify));
}

std::uint32_t ExtraControllerFlags(const IdentifyData& identify) {
    if (!IdentifyHasExtraControllerFlags(identify)) return 0;
    return static_cast<std::uint32_t>(ExtraFlags().Number(identify));
}

std::uint16_t ConfiguredLogicalDriveCount(const IdentifyData& identify) {
    static const CataloguedField configured("IDENTIFY_CONTROLLER", "bConfiguredLogicalDrives");
    static const CataloguedField extended("IDENTIFY_CONTROLLER", "wExtendedLogicalUnitCount");
    const std::uint64_t count = configured.Number(identify);
    if (count == 0xFF) return static_cast<std::uint16_t>(extended.Number(identify));
    return static_cast<std::uint16_t>(count);
}

}  // namespace Operations
