/*
 * Stores, looks up, lists and clears the passwords through libsecret, with the folder as the one
 * attribute that tells items apart. The scheduled lookup opens its own service, leaves locked
 * items locked and runs under a Deadline, whose thread cancels the calls when time is up. The
 * listing also opens its own service, but it may unlock and has no time limit. Storing and
 * clearing go through libsecret's simple password calls and drop the shared connection on return.
 * Text crosses as UTF-8, and a GError becomes the reason handed back.
 */
#include "flows/Texts.h"
#include "platform/Utf8.h"
#include "schedule/SecretStore.h"

#include <chrono>
#include <condition_variable>
#include <libsecret/secret.h>
#include <mutex>
#include <thread>

namespace schedule {

namespace texts = flows::texts;

namespace {

// A scheduled run waits this long for the store, which answers a lookup in
// milliseconds when it is there; a stopped or hung store (or one whose start
// by D-Bus hangs) would hold the run forever.
constexpr int kRunWaitSeconds = 10;

// Static, so the pointer stays valid for every call. With SECRET_SCHEMA_NONE the schema's name is
// matched too, which keeps a search or a clearing without a folder to this program's items. The
// entry with the null name ends the attribute list.
const SecretSchema* Schema() {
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

// Takes over the error and frees it, so the caller must not touch it afterwards; null gives an
// empty text.
std::u16string TakeError(GError* error) {
    const std::u16string text = platform::DecodeUtf8(error && error->message ? error->message : "");
    if (error)
        g_error_free(error);
    return text;
}

// Cancels what waits on it once the time is up, from a thread of its own:
// libsecret's calls wait in a main loop of their own, which a cancel ends.
class Deadline {
public:
    explicit Deadline(int seconds) : cancellable_(g_cancellable_new()) {
        // Started in the body, when the mutex, the condition and the flag it uses are already
        // initialised.
        watcher_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            // The predicate form returns the flag's value, so false means that the time ran out
            // with the lookup still going. Testing the flag also covers a spurious wake-up and a
            // notification sent before the wait began.
            if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return over_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    ~Deadline() {
        {
            // Set under the lock, so the watcher cannot miss the change between testing the flag
            // and going to sleep.
            const std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_one();
        // The join comes before the unref because the watcher may still be cancelling through the
        // pointer.
        watcher_.join();
        g_object_unref(cancellable_);
    }
    // The watcher holds this object's address, so the object must stay where it was made.
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool passed() const { return g_cancellable_is_cancelled(cancellable_); }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread watcher_;
};

// The GObject references a lookup holds, given back when it ends.
struct Held {
    SecretService* service = nullptr;
    GHashTable* attributes = nullptr;
    GList* items = nullptr;
    ~Held() {
        // A null list is simply an empty one to GLib, while the table and the service need their
        // null checks.
        g_list_free_full(items, g_object_unref);
        if (attributes)
            g_hash_table_unref(attributes);
        if (service)
            g_object_unref(service);
    }
};

// The error is taken in either case so that it is freed. After a timeout its text would only tell
// of the cancellation, so the silence of the store is reported instead.
std::u16string UnreachableReason(GError* error, const Deadline& deadline) {
    const std::u16string reason = TakeError(error);
    return deadline.passed() ? texts::SecretStoreSilent(kRunWaitSeconds) : reason;
}

// Goes by the stored length rather than a terminator and returns a copy, so the value can be
// released afterwards.
std::u16string Text(SecretValue* value) {
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    return platform::DecodeUtf8(std::string_view(bytes ? bytes : "", bytes ? length : 0));
}

} // namespace

std::optional<std::u16string> KeepSchedulePassword(const std::u16string& folder,
                                                   const std::u16string& password) {
    const std::string name = platform::EncodeUtf8(folder);
    const std::string secret = platform::EncodeUtf8(password);
    const std::string label = "Corvane Tool: the daily backup into " + name;
    const Disconnect disconnect;
    GError* error = nullptr;
    // Storing again for the same folder updates the item already there. The attribute pairs are
    // variadic and need the closing nullptr.
    if (secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, "folder", name.c_str(),
                                   nullptr))
        return std::nullopt;
    return TakeError(error);
}

PasswordLookup SchedulePassword(const std::u16string& folder) {
    // Declared before `held`, whose table only borrows these characters, so that it outlives the
    // table.
    const std::string name = platform::EncodeUtf8(folder);
    // One deadline spans both the opening and the search: if opening takes 7 seconds, the search
    // has 3 left.
    const Deadline deadline(kRunWaitSeconds);
    Held held;
    GError* error = nullptr;
    // A service of its own, not libsecret's shared one, which may unlock.
    held.service = secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error);
    if (!held.service)
        return {PasswordLookup::State::Unreachable, {}, UnreachableReason(error, deadline)};
    held.attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(held.attributes, const_cast<char*>("folder"),
                        const_cast<char*>(name.c_str()));
    // Without SECRET_SEARCH_UNLOCK: a locked item is found, and stays locked.
    held.items =
        secret_service_search_sync(held.service, Schema(), held.attributes,
                                   SECRET_SEARCH_LOAD_SECRETS, deadline.cancellable(), &error);
    if (error)
        return {PasswordLookup::State::Unreachable, {}, UnreachableReason(error, deadline)};
    // No error and no items means that nothing is kept, which is the default state None.
    if (!held.items)
        return {};
    auto* item = static_cast<SecretItem*>(held.items->data);
    // A locked item and one that came without its secret are both reported as Locked. The secret
    // is a new reference, released below once its text is copied.
    SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
    if (!value)
        return {PasswordLookup::State::Locked, {}, {}};
    PasswordLookup kept{PasswordLookup::State::Kept, Text(value), {}};
    secret_value_unref(value);
    return kept;
}

std::variant<KeptPasswords, std::u16string> SchedulePasswords() {
    Held held;
    GError* error = nullptr;
    held.service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                            SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!held.service)
        return TakeError(error);
    // Left empty, so that the schema alone selects the items; SECRET_SEARCH_ALL then asks for more
    // than the first match.
    held.attributes = g_hash_table_new(g_str_hash, g_str_equal);
    held.items = secret_service_search_sync(
        held.service, Schema(), held.attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    if (error)
        return TakeError(error);
    KeptPasswords kept;
    for (GList* at = held.items; at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        GHashTable* attributes = secret_item_get_attributes(item);
        const auto* folder = static_cast<const char*>(g_hash_table_lookup(attributes, "folder"));
        // The string belongs to the table, so it is decoded into a copy before the table is
        // released.
        const std::u16string name = platform::DecodeUtf8(folder ? folder : "");
        g_hash_table_unref(attributes);
        SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
        // One unreadable item ends the listing, since a partial map would look complete to a
        // caller that means to put the passwords back.
        if (!value)
            return std::u16string(texts::kSecretStoreStaysLocked);
        kept[name] = Text(value);
        secret_value_unref(value);
    }
    return kept;
}

std::optional<std::u16string> ForgetSchedulePasswords(const std::optional<std::u16string>& folder) {
    const Disconnect disconnect;
    GError* error = nullptr;
    if (folder) {
        const std::string name = platform::EncodeUtf8(*folder);
        secret_password_clear_sync(Schema(), nullptr, &error, "folder", name.c_str(), nullptr);
    } else {
        // No attribute pair is given, so only the schema narrows what is matched.
        secret_password_clear_sync(Schema(), nullptr, &error, nullptr);
    }
    // False without an error: there was nothing to forget.
    if (!error)
        return std::nullopt;
    return TakeError(error);
}

} // namespace schedule
