#include "COMMANDMOD/core/src/catalogue/StructureTables.h"

namespace StructureCatalogue {

const StructureGroup& FeaturePageStructures() {
  static const StructureGroup group{nullptr, 0};
  return group;
}

}  // namespace StructureCatalogue
