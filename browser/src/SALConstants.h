// The browser layer's identifiers: the browser device-type names the pages send back, the task
// names, the task type names of controller activities and the button action names.
//
// Constants, built when the library loads; thread-safe to read.
#pragma once

namespace KVTSAL {

// Browser device-type names.
inline constexpr char kTypeQuorvexController[] = "TypeQuorvexController";
inline constexpr char kTypeHostBusAdapter[] = "TypeHostBusAdapter";
inline constexpr char kTypeStorageEnclosure[] = "TypeStorageEnclosure";
inline constexpr char kTypeTapeDrive[] = "TypeTapeDrive";
inline constexpr char kTypeLogicalArray[] = "TypeLogicalArray";
inline constexpr char kTypeLogicalDrive[] = "TypeLogicalDrive";
inline constexpr char kTypeSolidStateDevice[] = "TypeSolidStateDevice";
inline constexpr char kTypeConfiguredDrive[] = "TypeConfiguredDrive";
inline constexpr char kTypeUnassignedDrive[] = "TypeUnassignedDrive";
inline constexpr char kTypeAssignedDrive[] = "TypeAssignedDrive";
inline constexpr char kTypePhysicalDrive[] = "TypePhysicalDrive";
inline constexpr char kTypeLogicalDrivePartition[] = "TypeLogicalDrivePartition";
inline constexpr char kTypePhysicalDevices[] = "TypePhysicalDevices";
inline constexpr char kTypeCacheManager[] = "TypeCacheManager";
inline constexpr char kTypeControllerCache[] = "TypeControllerCache";
inline constexpr char kTypeCache[] = "TypeCache";
inline constexpr char kTypeLumbrel[] = "TypeLumbrel";
inline constexpr char kTypeLumbrelArray[] = "TypeLumbrelArray";
inline constexpr char kTypeEncryptionManager[] = "TypeEncryptionManager";
inline constexpr char kTypePort[] = "TypePort";
inline constexpr char kTypeNvmeSlotDevice[] = "TypeNvmeSlotDevice";

// Task names: what the user may do with a device.
inline constexpr char kTaskConfiguration[] = "SALTaskConfiguration";
inline constexpr char kTaskDiagnostics[] = "SALTaskDiagnostics";

// Task type names of running controller activities.
inline constexpr char kTaskTypeExpansion[] = "SALTaskTypeExpansion";
inline constexpr char kTaskTypeInitialization[] = "SALTaskTypeInitialization";
inline constexpr char kTaskTypeErasing[] = "SALTaskTypeErasing";
inline constexpr char kTaskTypeRebuild[] = "SALTaskTypeRebuild";

// Button actions of operation pages.
inline constexpr char kActionExecute[] = "Execute";
inline constexpr char kActionConfirmExecute[] = "ConfirmExecute";
inline constexpr char kActionDismiss[] = "Dismiss";
inline constexpr char kActionRefresh[] = "Refresh";

// The model root's unique id.
inline constexpr char kRootId[] = "MR:0";

}  // namespace KVTSAL
