// What the controller information read (ReadArrayControllerInfo) hands its publishers, and the
// small readers they share.
//
// Buffers: each is the reply buffer of the command that read it (a Common::copy_ptr whose byte
// size is what the command's buffer holds, at least the trait's size), zero-filled when the
// command was not sent or failed. Every publisher takes the controller first and then the inputs
// the order table of ReadArrayControllerInfo names, in this order: identify data, feature-page
// data, feature-pages flag.
//
// CataloguedField reads one field of a catalogued firmware structure: its offset and size come
// from the structure catalogue, looked up on first use and kept. A read is bounded by the buffer:
// a field not wholly inside it (or unknown to the catalogue) reads as 0 or empty text.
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
#include <mutex>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"

namespace Operations {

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

class CataloguedField {
public:
    CataloguedField(const char* structure, const char* field)
        : structure_(structure), field_(field) {}
    CataloguedField(const CataloguedField&) = delete;
    CataloguedField& operator=(const CataloguedField&) = delete;

    // The field's offset and size (0 and 0 when the catalogue does not know it).
    std::uint64_t Offset() const;
    std::uint64_t Size() const;
    // The field's little-endian value (its first 8 bytes at most).
    std::uint64_t Number(const std::uint8_t* bytes, std::uint64_t length) const;
    // The field's bytes up to the first zero byte.
    std::string Text(const std::uint8_t* bytes, std::uint64_t length) const;
    // All of the field's bytes, zero bytes included.
    std::string AllBytes(const std::uint8_t* bytes, std::uint64_t length) const;

    template <class T>
    std::uint64_t Number(const Common::copy_ptr<T>& buffer) const {
        return Number(buffer.Bytes(), buffer.ByteSize());
    }
    template <class T>
    std::string Text(const Common::copy_ptr<T>& buffer) const {
        return Text(buffer.Bytes(), buffer.ByteSize());
    }
    template <class T>
    std::string AllBytes(const Common::copy_ptr<T>& buffer) const {
        return AllBytes(buffer.Bytes(), buffer.ByteSize());
    }

private:
    // The catalogue's place of the field, looked up once.
    const StructureCatalogue::FieldPlace& Place() const;
    // The field is known and lies wholly inside length bytes.
    bool Inside(std::uint64_t length) const;

    const char* structure_;
    const char* field_;
    mutable std::once_flag once_;
    mutable StructureCatalogue::FieldPlace place_;
};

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
    std::uint64_t Number(const CataloguedField& field) const {
        return field.Number(bytes_, available_);
    }
    // The field read within the page as well (its header and wPageLength bytes): a byte past the
    // page's end or the buffer's counts as zero, so a field cut by the page keeps its first bytes.
    std::uint64_t NumberInPage(const CataloguedField& field) const;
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
