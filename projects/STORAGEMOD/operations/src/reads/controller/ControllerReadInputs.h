// What the controller information read hands its publishers, and the small readers they share. Each
// buffer is the reply buffer of the command that read it (a Common::copy_ptr holding at least the
// trait's size), zero-filled when the command was not sent or failed; publishers take the
// controller, then identify data, feature-page data and the feature-pages flag, as they need them.
// Catalogued fields are named through StructureCatalogue::CatalogueField and read bounded by the
// buffer: a field not wholly inside reads 0 or empty. FeaturePageView is one page of a
// SENSE_FEATURE buffer; HasData(k) (wPageLength greater than k) is the test before reading data
// byte k. An identify field beyond the classic layout counts only with dwYetMoreControllerFlags bit
// 20 and dwFixedStructureLength above its offset (268 dwEvenMoreControllerFlags, 286
// dwExtraControllerFlags). The buffers belong to their pass.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"

namespace Operations {

// The catalogue's one accessor of a field, and the place it answers (which reads itself).
using StructureCatalogue::CatalogueField;
using StructureCatalogue::FieldPlace;

// IDENTIFY_CONTROLLER (1024 bytes).
using IdentifyData = Common::copy_ptr<IdentifyControllerTrait::Structure>;
// SENSE_FEATURE (1024 bytes): a 4-byte header (wTotalLength at bytes 2-3), then the pages.
using FeaturePageData = Common::copy_ptr<SenseFeaturePagesTrait::Structure>;
// SUBSYSTEM_PARAMETERS (2048 bytes).
using SubsystemData = Common::copy_ptr<SenseSubsystemInformationTrait::Structure>;
// CACHE_CONFIG_STATUS (512 bytes).
using CacheConfigStatusData = Common::copy_ptr<SenseControllerCacheConfigStatusTrait::Structure>;
// CONTROLLER_PARAMETERS (512 bytes).
using ControllerParametersData = Common::copy_ptr<SenseControllerParametersTrait::Structure>;
// SURFACE_STATUS (7168 bytes).
using SurfaceStatusData = Common::copy_ptr<SenseSurfaceStatusTrait::Structure>;
// MNP_STATUS (16 bytes).
using MnpStatusData = Common::copy_ptr<SenseMNPStatusTrait::Structure>;

class FeaturePageView {
public:
    // The page in pages (the first one of that page and sub-page), or an empty view.
    FeaturePageView(const FeaturePageData& pages, std::uint8_t page, std::uint8_t subPage);

    bool IsPresent() const { return bytes_ != nullptr; }
    std::uint16_t PageLength() const { return pageLength_; }
    // wPageLength is greater than k: data byte k counts.
    bool HasData(std::uint64_t k) const { return IsPresent() && pageLength_ > k; }
    // A field of the page's catalogued structure (offsets from the page header), bounded by the
    // buffer's end; 0 for an absent page.
    std::uint64_t Number(const FieldPlace& field) const { return field.Number(bytes_, available_); }
    // The field read within the page as well (its header and wPageLength bytes): a byte past the
    // page's end or the buffer's counts as zero, so a field cut by the page keeps its first bytes.
    std::uint64_t NumberInPage(const FieldPlace& field) const;
    // The same for size bytes at offset from the page header (an element of an array field).
    std::uint64_t NumberInPage(std::uint64_t offset, std::uint64_t size) const;

private:
    const std::uint8_t* bytes_ = nullptr;
    std::uint64_t available_ = 0;
    std::uint16_t pageLength_ = 0;
};

bool IdentifyHasEvenMoreControllerFlags(const IdentifyData& identify);
bool IdentifyHasExtraControllerFlags(const IdentifyData& identify);
// IdentifyHasEvenMoreControllerFlags and dwEvenMoreControllerFlags bit 31.
bool IdentifySupportsFeaturePages(const IdentifyData& identify);
// dwEvenMoreControllerFlags, 0 unless IdentifyHasEvenMoreControllerFlags.
std::uint32_t EvenMoreControllerFlags(const IdentifyData& identify);
// dwExtraControllerFlags, 0 unless IdentifyHasExtraControllerFlags.
std::uint32_t ExtraControllerFlags(const IdentifyData& identify);
// bConfiguredLogicalDrives, or wExtendedLogicalUnitCount when that byte is 0xFF.
std::uint16_t ConfiguredLogicalDriveCount(const IdentifyData& identify);

}  // namespace Operations
