// Operations::ReadSEPInfo: the identity and log records of an enclosure's I/O module and first
// backplane, or one expander card's ASIC revision, read through its SEP on request and published on
// the SEP.
//
// The SEP's model (its enclosure model name) picks the reads from one table: the expander card
// reads its ASIC revision (READ BUFFER D0h, through the run-and-report routine) into
// ATTR_NAME_ASIC_REVISION; the others read the sub-component NVRAM images (READ BUFFER 20h for the
// I/O module, 01h for backplane 1) and publish the ATTR_NAME_IO_MODULE_* and
// ATTR_NAME_BACKPLANE_1_* records. A failed NVRAM read publishes nothing and is not reported. An
// image is walked from byte 0 and, when it holds a pointer item below 256, again from there; no
// item is read past the 256 bytes of the image.
//
// Filter: the SEP has ATTR_NAME_PRODUCT_ID and its model is one of the table
// (ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE otherwise).
//
// On request (kind 1); action mask 7; no parameters. Thread-safety: one thread at a time per
// object.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadSEPInfo : public Schema::VisitorSEP, public Core::DeviceOperation {
public:
    static constexpr std::size_t kImageSize = 256;

    ReadSEPInfo();
    ~ReadSEPInfo() override;

    const char* GetName() const override { return "OPERATION_READ_SEP_INFO"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& sep) override;

    // Walks the items of image from `start`, publishing each record on sep under prefix; answers
    // the value of the last pointer item met, or kImageSize when there was none.
    static std::uint32_t WalkImage(std::span<const std::uint8_t> image, std::size_t start,
                                   const std::string& prefix, Core::AttributeSource& sep);
};

}  // namespace Operations
