// The publishers of the controller information read (ReadArrayControllerInfo), each in a file of
// its own named after it (a few in ControllerState.cpp and ControllerModelIdentity.cpp). Each takes
// the controller and the inputs its signature names (ControllerReadInputs.h) and publishes on the
// controller; only CheckLogicalDriveConfigModVersions answers a value, which gates the feature
// publishers. ReadArrayControllerInfo calls them in a fixed order, which decides the winner where
// two write one attribute; PublishControllerFeatures calls the feature publishers in its own. Later
// ones read back ATTR_NAME_FIRMWARE_VERSION, _CONTROLLER_MODE, _SSD_CACHING_SUPPORTED and _VERSION,
// _FAMILY_ID_SUPPORTED, _DEBUG_TOKEN_INVALIDATION_SUPPORTED and the _CONTROLLER_SUPPORTS_*_FIELD
// attributes published earlier in the pass. A publisher sending commands of its own uses a result
// of its own, never the operation's. On the reenumeration thread, under the tree mutex.
#pragma once

#include <cstdint>
#include <string>

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/Capability.h"

namespace Operations {

// ---- the pass (order table) ----

// 1: the running and pending firmware versions (ATTR_NAME_FIRMWARE_VERSION, ...).
void PublishFirmwareVersion(Schema::ArrayController& controller, const std::string& controllerName,
                            const IdentifyData& identify);
// 4: the controller mode (ATTR_NAME_CONTROLLER_MODE) and HBA and mixed-mode support and state.
void PublishControllerAndHbaMode(Schema::ArrayController& controller, const IdentifyData& identify,
                                 const FeaturePageData& featurePages, bool featurePagesSupported);
// 5: ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS (ControllerState.cpp).
void PublishDisabledConfigStatus(Schema::ArrayController& controller, const IdentifyData& identify);
// 6: ATTR_NAME_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE (ControllerState.cpp), unless a
// LogicalDriveStatesKept is open.
void PublishAbnormalLogicalDriveState(Schema::ArrayController& controller,
                                      const IdentifyData& identify, std::uint16_t logicalDrives);
// Open on a thread while a line shows controllers' own state, read alone with their arrays and
// drives as the last reread left them: step 6, which asks each logical drive's status, then leaves
// its attribute as that reread left it too (no view of the controller's own state shows it).
// Scopes nest.
class LogicalDriveStatesKept {
public:
    LogicalDriveStatesKept();
    ~LogicalDriveStatesKept();
    LogicalDriveStatesKept(const LogicalDriveStatesKept&) = delete;
    LogicalDriveStatesKept& operator=(const LogicalDriveStatesKept&) = delete;
    static bool Open();
};
// 7: false (and the controller state marked) when a logical drive was configured by a newer
// configuration module (ControllerState.cpp).
bool CheckLogicalDriveConfigModVersions(Schema::ArrayController& controller,
                                        std::uint16_t logicalDrives);
// 8: drive counts, limits, flags, revisions and firmware details.
void PublishFirmwareAndHardwareInfo(Schema::ArrayController& controller,
                                    const IdentifyData& identify,
                                    const FeaturePageData& featurePages,
                                    bool featurePagesSupported);
// 9: the 23 feature-support publishers below, in order.
void PublishControllerFeatures(Schema::ArrayController& controller, const IdentifyData& identify,
                               const FeaturePageData& featurePages, bool featurePagesSupported);
// 10: the smallest strip sizes of mirrored and parity levels.
void PublishMinimumStripSizes(Schema::ArrayController& controller, const IdentifyData& identify);
// 11: serial numbers, temperatures, port counts and port modes from the subsystem information.
void PublishSubsystemInformation(Schema::ArrayController& controller,
                                 const SubsystemData& subsystem);
// 12: cache status and state, battery and cache-module rows.
void PublishCacheStatus(Schema::ArrayController& controller,
                        const CacheConfigStatusData& cacheStatus, const IdentifyData& identify,
                        const SubsystemData& subsystem, const FeaturePageData& featurePages,
                        bool featurePagesSupported);
// 13: backup-power status from the cache configuration status.
void PublishBackupPowerStatus(Schema::ArrayController& controller,
                              const CacheConfigStatusData& cacheStatus);
// 14: port survey, controller parameters, PCI Express settings and drive write cache policies.
void PublishControllerParameters(Schema::ArrayController& controller, const IdentifyData& identify,
                                 const ControllerParametersData& parameters,
                                 const SubsystemData& subsystem,
                                 const FeaturePageData& featurePages, bool featurePagesSupported);
// 15: surface analysis delay, mode and parallel scans.
void PublishSurfaceAnalysis(Schema::ArrayController& controller, const IdentifyData& identify,
                            const SurfaceStatusData& surfaceStatus);
// 16: the MNP delay.
void PublishMNPDelay(Schema::ArrayController& controller, const IdentifyData& identify,
                     const MnpStatusData& mnpStatus);
// 17: the I2C, MCTP and out-of-band interface settings.
void PublishManagementInterfaces(Schema::ArrayController& controller);
// 19: array, logical-drive and physical-drive counts by role.
void PublishConfigurationSummary(Schema::ArrayController& controller);
// Open on a thread while it rereads a controller again and again with few of its devices changed
// in between (a quick configuration's reread after each logical drive it makes): the summary
// takes what an unchanged logical drive or drive gave it the time before. What was kept goes
// when the outermost scope of the thread closes.
class ConfigurationSummaryKept {
public:
    ConfigurationSummaryKept();
    ~ConfigurationSummaryKept();
    ConfigurationSummaryKept(const ConfigurationSummaryKept&) = delete;
    ConfigurationSummaryKept& operator=(const ConfigurationSummaryKept&) = delete;

    static bool Open();
};
// 20: the reboot reasons and whether a cold reboot is needed.
void PublishPowerAndRebootStatus(Schema::ArrayController& controller, const IdentifyData& identify);
// The operation's capability on a controller in RAID mode: the RAID levels with their strip sizes
// (an empty capability when it offers none).
Common::shared_ptr<Core::Capability> PublishStripeSizeCapability(
    Common::shared_ptr<Core::Device> device);

// ---- mode, firmware, encryption and power: called by the publishers above ----

// Called by 8: encryption support, mode and state, and the encryption reads (1Eh), each sent as a
// read into one result of its own (the first failure stops the rest).
void PublishEncryptionStatus(Schema::ArrayController& controller, const IdentifyData& identify,
                             const FeaturePageData& featurePages, bool featurePagesSupported);
// A power-mode code's ATTR_VALUE_POWER_MODE_* text (0, 1, 2, 4); empty text for any other code.
std::string PowerModeText(std::uint32_t code);
// The QBX Skeldor firmware's revision "0150" as "1.50" ("1234": "12.34"); a revision that does not
// trim to four characters comes back unchanged.
std::string FormatSkeldorFirmwareVersion(const std::string& version);

// ---- PublishControllerFeatures, in order ----

// 9.1 split cache, read-allocation error, backup-power status and cache override support.
void PublishCacheFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                                const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.2 SSD caching support, algorithms, cache-line sizes and limits.
void PublishSsdCachingSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                              const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.3 software RAID.
void PublishSoftwareRaidSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                                const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.4 RAID levels, mirror splitting, spares, parity, reorder, strip sizes, clearing.
void PublishRaidFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                               const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.5 write caching without a battery.
void PublishNoBatteryWriteCacheSupport(Schema::ArrayController& controller,
                                       const IdentifyData& identify,
                                       const FeaturePageData& featurePages,
                                       bool featurePagesSupported);
// 9.6 dual domain, multipath, zoning, connectors, rate limits, boot connector.
void PublishConnectivityFeatureSupport(Schema::ArrayController& controller,
                                       const IdentifyData& identify,
                                       const FeaturePageData& featurePages,
                                       bool featurePagesSupported);
// 9.7 latency scheduler, I/O bypass, accelerated writes, MPS/MRRS.
void PublishIoFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                             const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.8 power modes, board power, survival mode.
void PublishPowerModes(Schema::ArrayController& controller, const IdentifyData& identify,
                       const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.9 SMR virtualization.
void PublishSmrVirtualizationSupport(Schema::ArrayController& controller,
                                     const IdentifyData& identify,
                                     const FeaturePageData& featurePages,
                                     bool featurePagesSupported);
// 9.10 drive-side features.
void PublishDriveFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                                const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.11 sanitize, erase, rapid parity initialization and rebuild, rollback, sensors.
void PublishEraseAndRebuildFeatureSupport(Schema::ArrayController& controller,
                                          const IdentifyData& identify,
                                          const FeaturePageData& featurePages,
                                          bool featurePagesSupported);
// 9.12 miscellaneous features (family id, debug tokens, event log, ...).
void PublishMiscellaneousFeatureSupport(Schema::ArrayController& controller,
                                        const IdentifyData& identify,
                                        const FeaturePageData& featurePages,
                                        bool featurePagesSupported);
// 9.13 ATTR_NAME_REQUERY_COMMAND_SUPPORTED (ControllerModelIdentity.cpp).
void PublishRequeryCommandSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                                  const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.14 I2C, MCTP and out-of-band command support.
void PublishManagementInterfaceSupport(Schema::ArrayController& controller,
                                       const IdentifyData& identify,
                                       const FeaturePageData& featurePages,
                                       bool featurePagesSupported);
// 9.15 which later identify fields the controller fills.
void PublishIdentifyFieldSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                                 const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.16 which controller parameters the controller accepts.
void PublishControllerParameterFeatureSupport(Schema::ArrayController& controller,
                                              const IdentifyData& identify,
                                              const FeaturePageData& featurePages,
                                              bool featurePagesSupported);
// 9.17 online firmware activation.
void PublishOnlineFirmwareActivation(Schema::ArrayController& controller,
                                     const IdentifyData& identify,
                                     const FeaturePageData& featurePages,
                                     bool featurePagesSupported);
// 9.18 NVMe support.
void PublishNVMeFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                               const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.19 the backplane discovery protocol command.
void PublishBackplaneDiscoveryProtocolSupport(Schema::ArrayController& controller,
                                              const IdentifyData& identify,
                                              const FeaturePageData& featurePages,
                                              bool featurePagesSupported);
// 9.20 the manufacturing data layout.
void PublishManufacturingDataFormat(Schema::ArrayController& controller,
                                    const IdentifyData& identify,
                                    const FeaturePageData& featurePages,
                                    bool featurePagesSupported);
// 9.21 managed self-encrypting drives.
void PublishManagedSedStatus(Schema::ArrayController& controller, const IdentifyData& identify,
                             const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.22 SPDM requests.
void PublishSpdmSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                        const FeaturePageData& featurePages, bool featurePagesSupported);
// 9.23 what identify-physical-drive can return.
void PublishPhysicalDriveIdentifySupport(Schema::ArrayController& controller,
                                         const IdentifyData& identify,
                                         const FeaturePageData& featurePages,
                                         bool featurePagesSupported);

}  // namespace Operations
