#include "COMMANDMOD/core/src/catalogue/StructureTables.h"

namespace StructureCatalogue {

const StructureGroup& EncryptionStructures() {
  static const StructureGroup group{nullptr, 0};
  return group;
}

}  // namespace StructureCatalogue
