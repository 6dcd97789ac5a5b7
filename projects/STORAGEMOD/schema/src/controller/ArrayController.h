// Schema::ArrayController: the node of one RAID controller the system exposes, parent of its
// arrays, drives, cages, enclosures and ports, and its command transports: ConcreteBMICDevice
// (path, drive maxima, learned transfer sizes; every device below forwards its BMIC commands here)
// and ConcreteSCSIDevice on the same path. It publishes ATTR_NAME_TYPE =
// ATTR_VALUE_TYPE_ARRAY_CONTROLLER only; its id text is "AC:" + the identity key discovery chose,
// equal keys being the same device. Non-array children are kept ahead of every array.
// Its nine capability values (set together by ApplyFeaturePages, taken over by UpdateFrom, copied
// by Clone) serve the configuration operations; the controller-data functions are in
// ControllerFeatures.h. Thread-safety: as Core::Device; the capability values are plain fields
// under the same tree mutex; the transports as ConcreteTransports.h states.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class ArrayController
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      ArrayController>,
      public ConcreteBMICDevice,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<ArrayController> {
public:
    // The limits size the drive maps below (discovery passes 32 and 128 for a controller reporting
    // 0).
    ArrayController(const std::string& devicePath, std::uint16_t maxLogicalDrives,
                    std::uint16_t maxPhysicalDrives, const std::string& identityKey);
    // Attributes, share flag, transports (with the learned transfer sizes), key and all nine
    // values; a new tree mutex, no children.
    ArrayController(const ArrayController& other);
    ~ArrayController() override;

    // ---- device-tree slots ----
    // other is an ArrayController with the same identity key.
    bool IsSameDevice(Core::Device& other) override;
    // From a rediscovered controller: clears the attributes, takes the nine values; the key,
    // transports and children stay.
    void UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) override;
    // "AC:" + identity key.
    std::string GetIdText() override;
    // Arrays at the end, every other child just before the first array; true. The first array's
    // place is kept, not searched, and looked for again only after a child's type changed in a
    // rediscovery (ChildUpdated).
    bool AddChild(Common::shared_ptr<Core::Device> child) override;
    Core::DeviceList::iterator RemoveChild(Common::shared_ptr<Core::Device> child) override;
    void ChildUpdated(Core::Device& child) override;
    // The first child that is the same device, as every composite finds it; while an
    // ArrayMatching lives, an array with data drives is looked for only among the array children
    // that share one of them (no other can be the same array).
    Core::DeviceList::iterator FindSameChild(Core::Device& device) override;
    // "AC" and the identity key.
    bool GetIdentityKey(std::string& key) override;
    // True: a controller's devices answer through its own transports, so its passes run beside
    // other controllers'.
    bool ReadsBesideSiblings() override;
    // Schema::VisitorArrayController's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

    const std::string& GetIdentityKey() const { return identityKey_; }

    // Lives while a discovery pass hands the controller its arrays: each array's match is then
    // found through an index of the array children by data drive, kept up to date as the pass
    // adds and updates them, so a pass costs its arrays' drives instead of arrays x children.
    // A nested one leaves the outer in charge.
    class ArrayMatching {
    public:
        explicit ArrayMatching(ArrayController& controller);
        ~ArrayMatching();
        ArrayMatching(const ArrayMatching&) = delete;
        ArrayMatching& operator=(const ArrayMatching&) = delete;

    private:
        ArrayController& controller_;
        bool installed_;
    };

    // ---- capability values ----
    bool IsParityRaidSupported() const { return parityRaidSupported_; }
    bool IsRaid1TvlSupported() const { return raid1TvlSupported_; }
    bool IsRaid5Allowed() const { return raid5Supported_; }
    bool IsExtendedDriveMapSupported() const { return extendedDriveMapSupported_; }
    bool IsLargeVolumeSupported() const { return largeVolumeSupported_; }
    bool IsSplitMirrorSupported() const { return splitMirrorSupported_; }
    // dwExpansionMemorySize of SENSE_EXPANSION_ABILITY (0 until the controller read sets it).
    std::uint32_t GetTransformationCacheSize() const { return transformationCacheSize_; }
    bool HasTransformationCache() const { return transformationCacheSize_ != 0; }
    bool IsPowerlessTransformationSupported() const { return powerlessTransformationSupported_; }
    // False when the controller reports a mode other than RAID or mixed.
    bool IsRaidModeActive() const { return raidModeActive_; }
    void SetTransformationCacheSize(std::uint32_t size) { transformationCacheSize_ = size; }
    void SetPowerlessTransformationSupported(bool supported) {
        powerlessTransformationSupported_ = supported;
    }

    // The six RAID capability values at once (ApplyFeaturePages).
    struct RaidCapabilities {
        bool parityRaid = true;
        bool raid1Tvl = false;
        bool raid5 = false;
        bool extendedDriveMaps = false;
        bool largeVolume = false;
        bool splitMirror = false;
    };
    RaidCapabilities GetRaidCapabilities() const;
    void SetRaidCapabilities(const RaidCapabilities& values);
    void SetRaidModeActive(bool active) { raidModeActive_ = active; }

    // ---- the controller itself ----
    // ATTR_NAME_STATUS = ATTR_VALUE_STATUS_NOT_OK, then ATTR_NAME_CONTROLLER_STATE = state.
    void SetFailedControllerState(const std::string& state);
    // ATTR_NAME_ALL_RAID_RPI_SUPPORTED is true.
    bool IsAllRaidRpiSupported() const;
    // The larger of the owning controller's ATTR_NAME_RAID_45_STRIPE_SIZE and _RAID_6_STRIPE_SIZE
    // (each counts only when it holds an unsigned 16-bit number); 512 when both are 0 or there is
    // no owning controller.
    static std::uint16_t GetMaxStripeSizeKB(Common::shared_ptr<Core::Device> device);

private:
    class ArrayIndex;

    std::string identityKey_;
    // Present while an ArrayMatching lives.
    std::unique_ptr<ArrayIndex> arrayIndex_;
    // The first array child, none while there is no array child; valid while firstArrayKnown_.
    std::optional<Core::DeviceList::iterator> firstArray_;
    bool firstArrayKnown_ = true;
    // The children that were arrays when placed or last updated.
    std::unordered_set<const Core::Device*> arrays_;
    bool parityRaidSupported_ = true;
    bool raid1TvlSupported_ = false;
    bool raid5Supported_ = false;
    bool extendedDriveMapSupported_ = false;
    bool largeVolumeSupported_ = false;
    bool splitMirrorSupported_ = false;
    std::uint32_t transformationCacheSize_ = 0;
    bool powerlessTransformationSupported_ = false;
    bool raidModeActive_ = true;
};

}  // namespace Schema
