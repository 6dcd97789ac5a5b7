#include "COMMANDMOD/catalogue/src/CatalogueField.h"

#include <string>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/DebugLog.h"

namespace StructureCatalogue {

FieldPlace LocateField(std::string_view structure, std::string_view field) {
    RegisterAll();  // normally done at start-up; a no-op then
    const std::optional<FieldInfo> info = FindField(structure, field);
    if (!info || info->size == 0) {
        Common::DebugLog::Printf(Common::DebugLog::CategoryGeneral,
                                 "structure catalogue: no field %s in %s\n",
                                 std::string(field).c_str(), std::string(structure).c_str());
        return FieldPlace::Nowhere();
    }
    return {info->offset, info->size};
}

}  // namespace StructureCatalogue
