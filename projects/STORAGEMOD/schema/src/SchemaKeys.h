// The attribute names and values that the schema's device classes publish and read.
//
// Each key's text is its own name (KVT_CORE_KEY). A key is defined once in the whole project: look
// for it before adding it (the core's keys are in VELDMOD/core/src/AttributeKeys.h, the command
// layer's in COMMANDMOD/core/src/CommandAttributeKeys.h). Keep each section in alphabetical order.
#pragma once

#include "VELDMOD/core/src/AttributeKeys.h"

// Attribute names.

// Attribute values.
