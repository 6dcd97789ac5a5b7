// What the diagnostic collectors and decoders read with: the controller commands they send
// (identify physical drive 15h, the three local-NVRAM reads 43h of 1, 4 or 8 KiB by family, the
// activation validation read D4h/1), each agreeing its transfer size with the transport; the
// per-drive arrays they pick out of controller structures, each placed in its constructor from the
// controller's maxima or the structure's length and reading zero when outside the reply (a legacy
// place holds the first drives, an extended one is found through an offset field); and the filter
// telling whether a controller keeps extended drive maps.
// Types; the filter keeps no state.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "VELDMOD/core/src/Filter.h"

// The replies the arrays below are read from, by their catalogue names (the byte blocks of their
// traits, as BmicBuffers.h names the others).
using _SENSE_EXPANSION_ABILITY = BmicBytes<512>;  // SenseExpansionAbilityTrait
using _MAINTENANCE_OPERATION = BmicBytes<512>;    // SenseMaintenanceTrait

namespace Operations::DiagnosticReads {

// ---- command instances ----
using IdentifyPhysicalDriveCommand = SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1>;
using GantrelLocalNVRAMCommand = SenseControllerCommand<GantrelLocalNVRAMTrait>;
using PervanLocalNVRAMCommand = SenseControllerCommand<PervanLocalNVRAMTrait>;
using MirtokLocalNVRAMCommand = SenseControllerCommand<MirtokLocalNVRAMTrait>;
using OFAValidateCommand =
    SenseOFAClass<SenseControllerCommand<SenseOFAValidateTrait>, SenseOFAValidateTrait, 1>;

// ---- per-drive arrays ----
// Surface status states its layout: its fixed length, and its own logical or physical count.
using SurfaceStatusLogicalLayout = SurfaceStatusLayout;
using SurfaceStatusPhysicalLayout =
    DriveArrayPlace::StructureStated<"SURFACE_STATUS", "wMaximumPhysicalDevicesSupported">;

// Transformation capability, one byte per logical drive: 32 at offset 8, beyond 32 drives the
// extended array.
using TransformationCapabilityArray =
    LogicalDriveArrayTemplate2<_SENSE_EXPANSION_ABILITY, "SENSE_EXPANSION_ABILITY", 1, 1,
                               "pbTransformationCapabilityStatus",
                               "wOffsetToExtendedTransformationCapabilityStatus">;
// Parity inconsistencies repaired per logical drive / per physical drive: extended form only.
using VolumeParityRepairedArray =
    LogicalDriveArrayTemplate1<_SURFACE_STATUS, "SURFACE_STATUS", 4,
                               "dwOffsetToVolumeParityInconsistenciesRepaired",
                               SurfaceStatusLogicalLayout>;
using DriveParityRepairedArray =
    PhysicalDriveArrayTemplate1<_SURFACE_STATUS, "SURFACE_STATUS", 4,
                                "dwOffsetToDriveParityInconsistenciesRepaired",
                                SurfaceStatusPhysicalLayout>;
// Inconsistent block per logical drive: 32-bit legacy entries, 64-bit extended ones.
using InconsistentBlockArray =
    LogicalDriveArrayTemplate2<_SURFACE_STATUS, "SURFACE_STATUS", 4, 8, "pdwBigInconsistentBlock",
                               "dwOffsetToExtendedInconsistentBlock", SurfaceStatusLogicalLayout>;
// Controller resets per logical drive.
using ControllerResetsArray =
    LogicalDriveArrayTemplate2<_SURFACE_STATUS, "SURFACE_STATUS", 2, 2, "pwControllerResets",
                               "dwOffsetToExtendedControllerResets", SurfaceStatusLogicalLayout>;
// Current block per physical drive: the 128-drive copy (the 32-drive one is only cleared),
// 64-bit entries in the extended form.
using CurrentBlockArray =
    PhysicalDriveArrayTemplate3<_SURFACE_STATUS, "SURFACE_STATUS", 4, 8, "pdwCurrentBlock",
                                "pdwBigCurrentBlock", "dwOffsetToExtendedCurrentBlock",
                                SurfaceStatusPhysicalLayout>;

// Maintenance flags, one byte per physical drive: up to 128 drives the first max-PD bytes at
// offset 8, beyond that the extended array.
class MaintenanceFlagsArray
    : public DriveArrayTemplate<_MAINTENANCE_OPERATION, "MAINTENANCE_OPERATION",
                                DriveArrayPlace::PhysicalCount, 1, 1, "pbMaintenanceFlags",
                                "wOffsetToExtendedMaintenanceFlags"> {
public:
    MaintenanceFlagsArray(const BMICDevice& controller, const Structure& structure)
        : DriveArrayTemplate(controller, structure) {
        if (GetIndirectWidth() != 0) return;
        const std::uint64_t drives = controller.GetMaxPhysicalDrives();
        if (drives >= GetSize()) return;
        SetLayout(GetLocation(), drives, 0, 0);
        Load(structure);
    }
};

// Identify Controller: external drives, non-disk devices, zoned-in drives (DriveMap.h).
using ExternalDriveMap = IdentifyControllerExternalDriveMap;
using NonDiskMap = IdentifyControllerNonDiskMap;
using ZonedInDriveMap = IdentifyControllerZonedInDriveMap;

}  // namespace Operations::DiagnosticReads

namespace Operations {

// Unavailable (ATTR_VALUE_UNAVAILABLE_REASON_EXTENDED_DRIVEMAP_NOT_SUPPORTED) unless the first
// array controller at or below the device keeps extended drive maps.
class FilterExtendedDrivemapController : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

}  // namespace Operations
