// The download password ("Password"): kept in the desktop's Secret Service.
// A value an older version stored in the clear is still read; without a
// Secret Service a new password lives for this run only, never in the clear.
#pragma once

#include <string>

namespace lentiva {

// True when a Secret Service can be reached (a session bus is set).
bool SecretServiceAvailable();
// Stores the password; false when it could only be kept for this run, and
// `why` (when given) then holds the reason (no keyring, or the keyring's error).
bool StorePassword(const std::string& password, std::string* why = nullptr);
// What the user is told when the keyring did not keep the password.
std::string PasswordNotKeptText(const std::string& why);
// The password of this run, else the Secret Service's, else the clear
// "Password" setting; "" when none.
std::string ReadStoredPassword();

}  // namespace lentiva
