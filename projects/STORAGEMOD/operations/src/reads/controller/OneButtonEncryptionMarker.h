// The text the one-button encryption setup stores as the controller's password-recovery question
// (it keeps no answer). The controller read compares the question it reads back with it to tell
// a controller set up that way. Both sides use this one constant: 255 printable ASCII characters.
#pragma once

#include <cstddef>

namespace Operations {

inline constexpr char kOneButtonEncryptionMarker[] =
    "KVT-ONE-BUTTON-ENCRYPTION-SETUP/1: this recovery question was stored by the one-"
    "button encryption setup, which keeps no answer to it. 0123456789ABCDEFGHIJKLMNOP"
    "QRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWX"
    "YZ0123456789ABC";

inline constexpr std::size_t kOneButtonEncryptionMarkerLength =
    sizeof(kOneButtonEncryptionMarker) - 1;
static_assert(kOneButtonEncryptionMarkerLength == 255);

}  // namespace Operations
