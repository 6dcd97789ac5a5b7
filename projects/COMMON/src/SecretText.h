// Common::SecretText: a password, key, PSID or recovery answer held beyond one call.
//
// Move-only. Its bytes live in one buffer of its own, never in a string's inline storage, so a
// move hands the buffer over and leaves no copy behind; the buffer is wiped (explicit_bzero, a
// store the optimiser keeps) when the text is destroyed, reassigned or cleared. Built from a
// std::string&& it takes that string's bytes and wipes what the string kept. Text() lends the
// text to the one call that sends or checks it; a copy made of it is the caller's to wipe
// (WipeText). WipeText(text) is the one wipe of a std::string that held a secret.
//
// Thread-safety: none; a secret belongs to the thread that holds it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Common {

// Overwrites text's bytes (explicit_bzero) and empties it.
void WipeText(std::string& text);

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) { Assign(text); }
    explicit SecretText(std::string&& text);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { Clear(); }

    // The old text wiped, then text copied in.
    void Assign(std::string_view text);
    // The old text wiped, then text's bytes taken (text is wiped and left empty).
    SecretText& operator=(std::string&& text);
    void Clear();

    const std::string& Text() const { return text_; }
    bool Empty() const { return text_.empty(); }
    std::size_t Size() const { return text_.size(); }
    bool operator==(std::string_view other) const { return text_ == other; }

private:
    std::string text_;
};

}  // namespace Common
