/*
 * Publishes the controller's surface analysis delay and parallel scan limits from a SURFACE_STATUS
 * reply. Four attributes are removed first, so a controller that the flag test below turns away
 * ends without them. Otherwise one delay field yields three attributes, and the scan counts appear
 * only if the reply is long enough to hold them.
 */
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishSurfaceAnalysis(Schema::ArrayController& controller, const IdentifyData& identify,
                            const SurfaceStatusData& surfaceStatus) {
    static constexpr char kSurface[] = "SURFACE_STATUS";
    const auto& delayField = CatalogueField<kSurface, "wSurfaceDelay">();
    const auto& lengthField = CatalogueField<kSurface, "dwFixedStructureLength">();
    const auto& maxScansField = CatalogueField<kSurface, "bMaxParallelScanLimit">();
    const auto& currentScansField = CatalogueField<kSurface, "bCurrentParallelScanLimit">();
    RemoveAttributes(
        controller,
        {ATTR_NAME_SURFACE_ANALYSIS_DELAY, ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED,
         ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT, ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT});
    // Bit 11: the controller has no surface analysis settings to report.
    if (YetMoreControllerFlags(identify) & 0x800) return;
    const auto delay = static_cast<std::uint16_t>(delayField.Number(surfaceStatus));
    Rows::SetUnlessEmpty(controller, ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED,
                         Common::UInt16ToString(delay));
    // Integer division drops the remainder: a field value of 25 is published as 25 in the extended
    // attribute and as 2 here. The aggressive delay of 1 therefore reads 0 in this one.
    Rows::SetUnlessEmpty(controller, ATTR_NAME_SURFACE_ANALYSIS_DELAY,
                         Common::UInt16ToString(static_cast<std::uint16_t>(delay / 10)));
    Rows::SetUnlessEmpty(controller, ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE,
                         Rows::YesNo(ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE, delay == 1));
    // The scan limits count only when the structure reaches past them.
    const auto maxScans = static_cast<std::uint8_t>(maxScansField.Number(surfaceStatus));
    // A maximum below 2 means no parallel scanning, even in a structure of full length. The
    // support attribute is then set to its false value and both counts stay removed, so a reader
    // should test support before looking for the counts.
    if (lengthField.Number(surfaceStatus) > currentScansField.offset && maxScans >= 2) {
        Rows::SetUnlessEmpty(controller, ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED,
                             Rows::YesNo(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED, true));
        Rows::SetUnlessEmpty(controller, ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT,
                             Common::UInt8ToString(static_cast<std::uint8_t>(
                                 currentScansField.Number(surfaceStatus))));
        Rows::SetUnlessEmpty(controller, ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT,
                             Common::UInt8ToString(maxScans));
    } else {
        Rows::SetUnlessEmpty(controller, ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED,
                             Rows::YesNo(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED, false));
    }
}

}  // namespace Operations
