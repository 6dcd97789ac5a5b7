#include "COMMON/src/SecretText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace {

bool AllZero(const char* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](char c) { return c == '\0'; });
}

// A std::string handed over leaves nothing behind: a short one (held inline) is copied and its
// bytes wiped, a long one's buffer is taken whole.
TEST(SecretTextTest, TakingATextLeavesNoCopyInTheString) {
    const struct {
        const char* what;
        std::string text;
        bool assigned;
    } cases[] = {
        {"short, built", "Pa55word!", false},
        {"short, assigned", "Pa55word!", true},
        {"long, built", std::string(100, 'k'), false},
        {"long, assigned", std::string(100, 'k'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        const char* const bytes = text.data();
        const std::size_t size = text.size();
        const bool heldInline = bytes >= reinterpret_cast<const char*>(&text) &&
                                bytes < reinterpret_cast<const char*>(&text + 1);
        Common::SecretText secret;
        if (c.assigned)
            secret = std::move(text);
        else
            secret = Common::SecretText(std::move(text));
        EXPECT_EQ(c.text, secret.Text());
        EXPECT_TRUE(text.empty());
        if (heldInline)
            EXPECT_TRUE(AllZero(bytes, size));
        else
            EXPECT_EQ(bytes, secret.Text().data());
    }
}

TEST(SecretTextTest, AMoveHandsTheBufferOverAndClearWipesIt) {
    Common::SecretText first(std::string_view("short"));
    const char* const bytes = first.Text().data();
    Common::SecretText second(std::move(first));
    EXPECT_TRUE(first.Empty());
    EXPECT_EQ(bytes, second.Text().data());
    Common::SecretText third;
    third = std::move(second);
    EXPECT_TRUE(second.Empty());
    EXPECT_EQ(bytes, third.Text().data());
    EXPECT_TRUE(third == "short");

    // The buffer stays the text's own after Clear: its bytes are seen wiped in place.
    third.Clear();
    EXPECT_TRUE(third.Empty());
    EXPECT_TRUE(AllZero(bytes, 5));
}

TEST(SecretTextTest, WipeTextOverwritesAndEmpties) {
    std::string text(40, 'x');
    const char* const bytes = text.data();
    Common::WipeText(text);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(AllZero(bytes, 40));
}

}  // namespace
