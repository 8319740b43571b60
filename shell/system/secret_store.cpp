#include "shell/system/secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <optional>

#include "core/settings.h"

namespace lentiva {
namespace {

const SecretSchema* PasswordSchema() {
  static const SecretSchema schema = {
      "org.zarn.lentivapp.Password",
      SECRET_SCHEMA_NONE,
      {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::optional<std::string>& RunPassword() {
  static std::optional<std::string> value;
  return value;
}

}  // namespace

bool SecretServiceAvailable() {
  // Without a session bus libsecret would try to start one; there is no
  // keyring to talk to then.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && *bus;
}

bool StorePassword(const std::string& password) {
  RunPassword() = password;
  if (!SecretServiceAvailable()) return false;
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT, "Lentiva download password",
                                           password.c_str(), nullptr, &error, "setting", "Password", nullptr);
  if (error) g_error_free(error);
  if (ok) {
    // The clear copy of an older version is not needed any more.
    std::string clear;
    if (ReadSettingString("Password", clear) == 0 && !clear.empty()) WriteSettingString("Password", "");
  }
  return ok;
}

std::string ReadStoredPassword() {
  if (RunPassword()) return *RunPassword();
  if (SecretServiceAvailable()) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(PasswordSchema(), nullptr, &error, "setting", "Password", nullptr);
    if (error) g_error_free(error);
    if (secret) {
      std::string value = secret;
      secret_password_free(secret);
      return value;
    }
  }
  std::string clear;
  ReadSettingString("Password", clear);
  return clear;
}

}  // namespace lentiva
