/*
 * Keeps one password in three places with a fixed order of precedence: a value held in memory for
 * this run, the desktop keyring, and a clear setting. Storing fills the memory copy first, then
 * tries the keyring; reading walks the same places and stops at the first that answers. The
 * keyring is reached through function pointers resolved at run time, so callers check for a
 * session bus before asking for them.
 */
#include "shell/system/secret_store.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <optional>

#include "core/settings.h"

namespace lentiva {
namespace {

// Storing and looking up must pass this same schema and the same "setting" attribute, or the
// lookup won't match the stored item. The null name ends the attribute list.
const SecretSchema* PasswordSchema() {
  static const SecretSchema schema = {
      "org.zarn.lentivapp.Password",
      SECRET_SCHEMA_NONE,
      {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// libsecret (with GIO under it) is loaded with the first use of the Secret
// Service, not with the program: a start without a session bus never needs it.
struct SecretFunctions {
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_lookup_sync) lookup = nullptr;
  decltype(&secret_password_free) free = nullptr;
  decltype(&g_error_free) freeError = nullptr;
};

// The lambda runs once, so a failed load is remembered too: later calls get null without trying
// again.
const SecretFunctions* Secrets() {
  static const SecretFunctions* const functions = []() -> const SecretFunctions* {
    void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static SecretFunctions f;
    f.store = reinterpret_cast<decltype(f.store)>(dlsym(library, "secret_password_store_sync"));
    f.lookup = reinterpret_cast<decltype(f.lookup)>(dlsym(library, "secret_password_lookup_sync"));
    f.free = reinterpret_cast<decltype(f.free)>(dlsym(library, "secret_password_free"));
    // g_error_free belongs to GLib; dlsym finds it through this handle because it also searches
    // the library's dependencies.
    f.freeError = reinterpret_cast<decltype(f.freeError)>(dlsym(library, "g_error_free"));
    if (f.store && f.lookup && f.free && f.freeError) return &f;
    dlclose(library);
    return nullptr;
  }();
  return functions;
}

// The optional tells "nothing set in this run" from an empty password that was set.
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

bool StorePassword(const std::string& password, std::string* why) {
  // Set before anything can fail, so ReadStoredPassword returns the new value even when this
  // returns false.
  RunPassword() = password;
  auto said = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (!SecretServiceAvailable()) return said("aucun trousseau du bureau n'est joignable, faute de bus de session");
  const SecretFunctions* secrets = Secrets();
  if (!secrets) return said("la bibliothèque libsecret est absente");
  GError* error = nullptr;
  gboolean ok = secrets->store(PasswordSchema(), SECRET_COLLECTION_DEFAULT, "Lentiva download password",
                               password.c_str(), nullptr, &error, "setting", "Password", nullptr);
  // The message is copied because freeing the error frees it.
  std::string reason = error && error->message ? error->message : "le trousseau a refusé de l'enregistrer";
  if (error) secrets->freeError(error);
  if (!ok) return said(reason);
  if (ok) {
    // The clear copy of an older version is not needed any more.
    std::string clear;
    if (ReadSettingString("Password", clear) == 0 && !clear.empty()) WriteSettingString("Password", "");
  }
  return ok;
}

std::string PasswordNotKeptText(const std::string& why) {
  return "Le mot de passe de téléchargement n'a pas pu être gardé dans le trousseau du bureau (" + why +
         ") : il ne servira que jusqu'à la fermeture du programme.";
}

std::string ReadStoredPassword() {
  if (RunPassword()) return *RunPassword();
  if (const SecretFunctions* secrets = SecretServiceAvailable() ? Secrets() : nullptr) {
    GError* error = nullptr;
    gchar* secret = secrets->lookup(PasswordSchema(), nullptr, &error, "setting", "Password", nullptr);
    // A failed lookup isn't reported; reading goes on to the clear setting.
    if (error) secrets->freeError(error);
    if (secret) {
      std::string value = secret;
      secrets->free(secret);
      return value;
    }
  }
  std::string clear;
  ReadSettingString("Password", clear);
  return clear;
}

}  // namespace lentiva
