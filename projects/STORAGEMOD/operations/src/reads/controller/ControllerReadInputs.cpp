#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"

#include <algorithm>

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

// Bit 20 of dwYetMoreControllerFlags: the later flag words are valid (with the length test).
constexpr std::uint32_t kLaterFlagsValid = 0x00100000;
constexpr std::uint32_t kFeaturePagesSupported = 0x80000000;

const FieldPlace& YetMoreFlags() {
    return CatalogueField<"IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags">();
}
const FieldPlace& FixedLength() {
    return CatalogueField<"IDENTIFY_CONTROLLER", "dwFixedStructureLength">();
}
const FieldPlace& EvenMoreFlags() {
    return CatalogueField<"IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags">();
}
const FieldPlace& ExtraFlags() {
    return CatalogueField<"IDENTIFY_CONTROLLER", "dwExtraControllerFlags">();
}

// The later field counts: bit 20 set and the fixed length beyond its offset.
bool Counts(const IdentifyData& identify, const FieldPlace& field) {
    return (YetMoreFlags().Number(identify) & kLaterFlagsValid) != 0 &&
           FixedLength().Number(identify) > field.offset;
}

}  // namespace

FeaturePageView::FeaturePageView(const FeaturePageData& pages, std::uint8_t page,
                                 std::uint8_t subPage) {
    const auto& pageLength = CatalogueField<"SENSE_FEATURE_PAGE_HEADER", "wPageLength">();
    const std::uint8_t* found = FindFeaturePage(pages.Bytes(), pages.ByteSize(), page, subPage);
    if (found == nullptr) return;
    bytes_ = found;
    available_ = pages.ByteSize() - static_cast<std::uint64_t>(found - pages.Bytes());
    pageLength_ = static_cast<std::uint16_t>(pageLength.Number(bytes_, available_));
}

std::uint64_t FeaturePageView::NumberInPage(const FieldPlace& field) const {
    return NumberInPage(field.offset, field.size);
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
    const auto& configured = CatalogueField<"IDENTIFY_CONTROLLER", "bConfiguredLogicalDrives">();
    const auto& extended = CatalogueField<"IDENTIFY_CONTROLLER", "wExtendedLogicalUnitCount">();
    const std::uint64_t count = configured.Number(identify);
    if (count == 0xFF) return static_cast<std::uint16_t>(extended.Number(identify));
    return static_cast<std::uint16_t>(count);
}

}  // namespace Operations
