// The key store on Linux: the desktop Secret Service (GNOME Keyring, KWallet) through libsecret.

#include "TalvoKit/Translate/Engines/Keychain.h"

#include "TalvoKit/Platform/Text.h"

#include <libsecret/secret.h>

namespace TalvoKit::Keychain {
namespace {

const SecretSchema* schema() {
    // Static, because the pointer handed out must stay valid after the call. The entry with a null
    // name ends the attribute list. With SECRET_SCHEMA_NONE the schema's name takes part in
    // matching too, so changing it would hide the keys already stored.
    static const SecretSchema keys = {"com.doraviva.apikey",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, {}}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
    return &keys;
}

/// Errors are part of the promise of silence: they are freed, never shown.
void discard(GError* error) {
    if (error != nullptr)
        g_error_free(error);
}

} // namespace

void set(std::string_view value, std::string_view account) {
    // Removal comes first, so an empty value has nothing left to do after it.
    remove(account);
    if (value.empty())
        return;
    const std::string accountText(account);
    const std::string label = "DoravIVA: clave de " + accountText;
    // The length is passed along because a string_view need not end in a zero byte.
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GError* error = nullptr;
    // The attributes are name and value pairs closed by a null pointer, and must be the same pairs
    // that get and remove use. The temporary service string lives until this blocking call
    // returns.
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr,
                                      &error, "service", std::string(service).c_str(), "account",
                                      accountText.c_str(), nullptr);
    secret_value_unref(secret);
    discard(error);
}

std::string get(std::string_view account) {
    const std::string accountText(account);
    GError* error = nullptr;
    SecretValue* secret =
        secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", std::string(service).c_str(),
                                           "account", accountText.c_str(), nullptr);
    discard(error);
    // A failed lookup and an absent key both arrive here as null.
    if (secret == nullptr)
        return {};
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret, &length);
    // The bytes belong to the secret, so they are decoded before it is released.
    auto decoded = Text::decodeUTF8(std::string_view(bytes, length));
    secret_value_unref(secret);
    // A stored value that is not valid UTF-8 reads as no key.
    return decoded.value_or("");
}

void remove(std::string_view account) {
    const std::string accountText(account);
    GError* error = nullptr;
    // Clearing removes every matching item, so a store that somehow holds two is set right.
    secret_password_clear_sync(schema(), nullptr, &error, "service", std::string(service).c_str(), "account",
                               accountText.c_str(), nullptr);
    // Whether an item was really removed is not looked at.
    discard(error);
}

} // namespace TalvoKit::Keychain
