#include "COMMON/src/SecretText.h"

#include <string.h>

#include <utility>

namespace Common {

namespace {

// A capacity beyond any string's inline storage: the text is always in a buffer of its own.
constexpr std::size_t kSecretCapacity = 64;

}  // namespace

void WipeText(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

SecretText::SecretText(std::string&& text) {
    *this = std::move(text);
}

SecretText::SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        Clear();
        // Both buffers are their own (never inline): the swap hands them over, copying nothing.
        text_.swap(other.text_);
    }
    return *this;
}

void SecretText::Assign(std::string_view text) {
    Clear();
    std::string fresh;
    fresh.reserve(text.size() < kSecretCapacity ? kSecretCapacity : text.size());
    fresh.assign(text.data(), text.size());
    text_.swap(fresh);
}

SecretText& SecretText::operator=(std::string&& text) {
    if (text.capacity() >= kSecretCapacity) {
        // A buffer of its own: taken over whole.
        Clear();
        text_.swap(text);
        WipeText(text);
    } else {
        Assign(text);
        WipeText(text);
    }
    return *this;
}

void SecretText::Clear() {
    WipeText(text_);
}

}  // namespace Common
