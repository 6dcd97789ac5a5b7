// The NVMe slot listing and the one-byte attribute conversion.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LIBKVTSCL/src/show/NvmeSlotShow.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace {

TEST(NvmeSlotShow, AttributeAsByteWrapsModulo256) {
    struct Row {
        const char* text;
        std::uint8_t value;
    };
    const Row rows[] = {{"300", 44}, {"-1", 255}, {"12abc", 12}, {"256", 0}, {"42", 42},
                        {" 7", 7},   {"+5", 5},   {"-0", 0},     {"x1", 0},  {"", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Core::AttributeSource source;
        source.SetAttributeFromString("ATTR_NAME_SLAVE_ADDRESS", row.text);
        EXPECT_EQ(KVTSCL_PRIVATE::GetAttributeAsByte(source, "ATTR_NAME_SLAVE_ADDRESS"), row.value);
    }
    EXPECT_EQ(KVTSCL_PRIVATE::GetAttributeAsByte(Core::AttributeSource(), "ATTR_NAME_SLOT"), 0);
}

}  // namespace
