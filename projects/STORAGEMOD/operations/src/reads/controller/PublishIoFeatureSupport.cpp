/*
 * Works out four I/O features from feature page 08h, sub-page 01h, or from the identify flags when
 * the controller has no feature pages. The two sources are never mixed. Three of the results are
 * published only in RAID mode, the last one in any mode.
 */
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishIoFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                             const FeaturePageData& featurePages, bool featurePagesSupported) {
    const auto& flags = CatalogueField<"SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1", "bFlags">();
    bool latencyScheduler = false, bypass = false, advancedWrites = false, mpsMrrs = false;
    if (featurePagesSupported) {
        const std::uint64_t f = FeaturePageView(featurePages, 0x08, 0x01).NumberInPage(flags);
        latencyScheduler = (f & 0x01) != 0;
        bypass = (f & 0x02) != 0;
        advancedWrites = (f & 0x08) != 0;
        mpsMrrs = (f & 0x40) != 0;
    } else {
        // The identify fallback fills only the latency scheduler and the bypass; advanced writes
        // and MPS/MRRS have no bit here and keep their initial false.
        const std::uint32_t evenMore = EvenMoreControllerFlags(identify);
        latencyScheduler = (evenMore & 0x40000000) != 0;
        // The Brisklane switch rules the identify source only.
        bypass = (evenMore & 0x20000) != 0 && WriteSetCapabilityMask::BrisklaneSupport;
    }
    // Outside RAID mode these three attributes are not touched, so they are neither set to no nor
    // removed here.
    if (controller.IsRaidModeActive()) {
        SetFlags(controller, {{ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED, latencyScheduler},
                              {ATTR_NAME_IO_BYPASS_SUPPORTED, bypass},
                              {ATTR_NAME_IO_ACCEL_ADVANCED_WRITES_SUPPORTED, advancedWrites}});
    }
    Rows::SetYesNo(controller, ATTR_NAME_MPS_MRRS_SUPPORTED, mpsMrrs);
}

}  // namespace Operations
