// Operations::ReadSEPInfo: through a SEP, the identity and log records of its enclosure's I/O
// module and first backplane (READ BUFFER 20h and 01h NVRAM images: ATTR_NAME_IO_MODULE_*,
// ATTR_NAME_BACKPLANE_1_*), or an expander card's ASIC revision (READ BUFFER D0h:
// ATTR_NAME_ASIC_REVISION), as its model's table row says, published on the SEP. A failed NVRAM
// read publishes nothing and is not reported. An image is walked from byte 0 and again from a
// pointer item below 256; nothing is read past its 256 bytes.
// Available when the SEP has ATTR_NAME_PRODUCT_ID and a model in the table (else _NOT_APPLICABLE).
// On request (kind 1, action mask 7); one thread at a time per object.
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
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& sep) override;

    // Walks the items of image from `start`, publishing each record on sep under prefix; answers
    // the value of the last pointer item met, or kImageSize when there was none.
    static std::uint32_t WalkImage(std::span<const std::uint8_t> image, std::size_t start,
                                   const std::string& prefix, Core::AttributeSource& sep);
};

}  // namespace Operations
