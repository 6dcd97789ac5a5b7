// Schema::VisitorModRoot: the visitor interface of the tree's root, Schema::ModRoot.
//
// It lives with the core because the root does; the other device classes' visitor interfaces are
// in STORAGEMOD/schema/src/common/Visitors.h, which includes this one. Stateless; safe from any
// thread.
#pragma once

#include "VELDMOD/core/src/OperationReturn.h"

namespace Schema {

class ModRoot;

class VisitorModRoot {
public:
    virtual ~VisitorModRoot() = default;
    virtual Core::OperationReturn visit(ModRoot& device) = 0;
};

}  // namespace Schema
