// What the controller information read (ReadArrayControllerInfo) hands its publishers, and the
// small readers they share.
//
// Buffers: each is the reply buffer of the command that read it (a Common::copy_ptr whose byte
// size is what the command's buffer holds, at least the trait's size), zero-filled when the
// command was not sent or failed. Every publisher takes the controller first and then the inputs
// the order table of ReadArrayControllerInfo names, in this order: identify data, feature-page
// data, feature-pages flag.
//
// A field of a catalogued firmware structure is named through StructureCatalogue::CatalogueField
// (its place looked up on first use and kept) and read by its place, bounded by the buffer: a
// field not wholly inside it reads as 0 or empty text.
//
// FeaturePageView is one page of a SENSE_FEATURE buffer (FindFeaturePage of the schema): its
// header, its wPageLength, and its bytes up to the buffer's end. HasData(k) is the length test the
// publishers apply before reading data byte k (page offset 4 + k): wPageLength greater than k.
//
// The identify-data tests: a field beyond the classic layout counts only when
// dwYetMoreControllerFlags bit 20 is set and dwFixedStructureLength (unsigned) is greater than its
// offset: 268 for dwEvenMoreControllerFlags, 286 for dwExtraControllerFlags.
//
// Thread-safety: the field lookups are once-only and safe from any thread; the buffers belong to
// the pass that read them.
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
