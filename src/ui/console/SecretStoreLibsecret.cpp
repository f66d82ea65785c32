/*
 * Keeps each daily backup's password in the Secret Service through libsecret's blocking calls. The
 * schema marks the items as this program's and the folder attribute tells them apart, so storing
 * and lookup must use the same folder text. Names and secrets cross over as UTF-8.
 */
#include "platform/Utf8.h"
#include "ui/console/SecretStore.h"

#include <libsecret/secret.h>

namespace ui::console {

namespace {

const SecretSchema* Schema() {
    // Static, so the returned pointer stays valid. The entry with a null name ends the attribute
    // list, and without flags the schema's name takes part in matching.
    static const SecretSchema schema = {
        "org.corvane.tool.DailyBackup",
        SECRET_SCHEMA_NONE,
        {{"folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// The connection libsecret keeps goes with each use: the program asks once.
struct Disconnect {
    ~Disconnect() { secret_service_disconnect(); }
};

// Takes ownership of the error and frees it; null is accepted and gives an empty text.
std::u16string TakeError(GError* error) {
    const std::u16string text = platform::DecodeUtf8(error && error->message ? error->message : "");
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

std::optional<std::u16string> KeepSchedulePassword(const std::u16string& folder,
                                                   const std::u16string& password) {
    const std::string name = platform::EncodeUtf8(folder);
    const std::string secret = platform::EncodeUtf8(password);
    const std::string label = "Corvane Tool: the daily backup into " + name;
    // Its destructor runs on both return paths, after the store call is done.
    const Disconnect disconnect;
    GError* error = nullptr;
    if (secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, "folder", name.c_str(),
                                   nullptr))
        return std::nullopt;
    return TakeError(error);
}

std::optional<std::u16string> SchedulePassword(const std::u16string& folder,
                                               std::u16string& errorText) {
    const std::string name = platform::EncodeUtf8(folder);
    const Disconnect disconnect;
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(Schema(), nullptr, &error, "folder", name.c_str(), nullptr);
    // A null secret means either no match or a failure. With no match error is null too, so
    // errorText becomes empty, which tells the two apart.
    if (!secret) {
        errorText = TakeError(error);
        return std::nullopt;
    }
    const std::u16string password = platform::DecodeUtf8(secret);
    // Memory from the lookup must go back through this call, which also clears it first.
    secret_password_free(secret);
    return password;
}

void ForgetSchedulePasswords() {
    const Disconnect disconnect;
    GError* error = nullptr;
    // No attribute is named before the closing null, so items of this schema match whatever their
    // folder.
    secret_password_clear_sync(Schema(), nullptr, &error, nullptr);
    // Called to free the error; its text is dropped, as the caller gets no result.
    TakeError(error);
}

} // namespace ui::console
