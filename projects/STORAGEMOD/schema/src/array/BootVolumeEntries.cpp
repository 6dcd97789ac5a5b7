#include "STORAGEMOD/schema/src/array/BootVolumeEntries.h"

#include <algorithm>
#include <cstring>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "SYSMOD/core/src/text/TextUtilities.h"

namespace Schema {

namespace {

using SenseBootParameters = SenseControllerCommand<SenseControllerParametersTrait>;
using SetBootParameters = SetControllerCommand<SetControllerParametersTrait>;

}  // namespace

bool MakeBootUnitKey(std::string_view hexIdentifier, BootUnitKey& key) {
    key.fill(0);
    HexStringToBytes(hexIdentifier, key.data(), key.size());
    return std::any_of(key.begin(), key.end(), [](std::uint8_t b) { return b != 0; });
}

BootEntries ClearBootEntries(BMICDevice& controller, const std::vector<BootUnitKey>& keys) {
    BootEntries entries;
    if (keys.empty()) return entries;
    SenseBootParameters sense;
    Core::OperationReturn own;
    ExecuteAndReport(sense, &controller, own);
    if (!own.IsSuccess()) return entries;
    SenseBootParameters::Buffer parameters(sense.GetBuffer());
    bool cleared = false;
    for (const Field::FieldPlace* entry : {&Field::ControllerParameters<"sPrimaryBootLUN">(),
                                           &Field::ControllerParameters<"sSecondaryBootLUN">()}) {
        if (entry->size != sizeof(BootUnitKey) || !Field::Inside(parameters.ByteSize(), *entry))
            continue;
        std::uint8_t* field = parameters.Bytes() + entry->offset;
        const bool named = std::any_of(keys.begin(), keys.end(), [&](const BootUnitKey& key) {
            return std::memcmp(field, key.data(), key.size()) == 0;
        });
        if (!named) continue;
        std::memset(field, 0, sizeof(BootUnitKey));
        cleared = true;
    }
    if (!cleared) return entries;
    SetBootParameters set(parameters);
    ExecuteAndReport(set, &controller, own);
    if (own.IsSuccess()) {
        entries.changed = true;
        entries.original = sense.GetBuffer();
    }
    return entries;
}

void RestoreBootEntries(BMICDevice& controller, const BootEntries& entries) {
    if (!entries.changed) return;
    SetBootParameters set(entries.original);
    Core::OperationReturn own;
    ExecuteAndReport(set, &controller, own);
}

}  // namespace Schema
