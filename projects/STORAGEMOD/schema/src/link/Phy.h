// Schema::Phy: one PHY (physical link) of an expander, physical drive, SEP or tape drive behind a
// RAID controller, below that device; its link state is attributes its discovery sets. A plain
// node: it holds no children, so it keeps no child list (a controller holds thousands of PHYs).

// Identity is the PHY number: another Schema::Phy with the same number is the same device (merging
// only compares children of one parent). The id text is the parent's unique id, ",PY:" and the
// number ("%u"); "xxx" before it has a parent. The constructor publishes ATTR_NAME_TYPE =
// ATTR_VALUE_TYPE_PHY and ATTR_NAME_PHY_NUMBER (an unsigned 16-bit number value). BMIC commands go
// to the parent device's transport (BMICForwardDevice).
//
// Thread-safety: as Core::Device.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class Phy : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, Phy>,
            public BMICForwardDevice,
            public DeviceOperationRegistry<Phy> {
public:
    explicit Phy(std::uint16_t phyNumber);
    // Number and attributes copied; new mutex, no children (Clone).
    Phy(const Phy& other);
    ~Phy() override;

    std::uint16_t GetPhyNumber() const { return phyNumber_; }
    // Another Schema::Phy with the same number.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override;
    // Schema::VisitorPhy's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::uint16_t phyNumber_;
};

}  // namespace Schema
