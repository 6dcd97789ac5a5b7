// Small writers and readers the cache, subsystem and controller-parameter publishers share. Yes/no
// rows: ATTR_NAME_<X> holds ATTR_VALUE_<X>_TRUE or _FALSE (ENABLED or DISABLED for a setting),
// YesNo and Enabled deriving the value from the name; rows are published set (insert or replace) or
// unless empty. PortEntries walks SUBSYSTEM_PARAMETERS' internal then external port lists, the
// firmware's counts cut to the entries each list holds, every entry read within the buffer.
// The field lookups are once-only; the rest is stateless.
#pragma once

#include <cstdint>
#include <string>

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Operations::Rows {

// "ATTR_VALUE_<X>_<suffix>" for the name "ATTR_NAME_<X>".
std::string ValueOf(const std::string& name, const char* suffix);
// ValueOf TRUE (flag) or FALSE.
std::string YesNo(const std::string& name, bool flag);
// ValueOf ENABLED (flag) or DISABLED.
std::string Enabled(const std::string& name, bool flag);
// Sets the yes/no row.
void SetYesNo(Core::AttributeSource& controller, const char* name, bool flag);
// Publishes the row unless the value's text is empty.
void SetUnlessEmpty(Core::AttributeSource& controller, const char* name,
                    const Core::AttributeValue& value);
// The row holds exactly its TRUE value.
bool EqualsTrue(const Core::AttributeSource& controller, const char* name);

// The entries of SUBSYSTEM_PARAMETERS' port lists, internal ports first.
class PortEntries {
public:
    explicit PortEntries(const SubsystemData& subsystem);
    // Internal then external ports, as the counts say, at most the entries of each list.
    std::uint64_t Count() const { return internal_ + external_; }
    // A field of ADDITIONAL_PHYSICAL_PORT_INFO of port i of that walk; 0 beyond the buffer.
    std::uint64_t Number(std::uint64_t i, const FieldPlace& member) const;

private:
    const SubsystemData& subsystem_;
    std::uint64_t internal_ = 0;
    std::uint64_t external_ = 0;
};

}  // namespace Operations::Rows
