#include "firefox/places/HistoryFreeSessions.h"

#include "firefox/places/HistoryFreePlacesSql.h"
#include "firefox/JsonTree.h"
#include "firefox/MozLz4.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace firefox {

namespace fs = std::filesystem;

namespace {

// A tab keeps its own page alone, which becomes its first.
void KeepOwnPage(Json& tab) {
    Json* entries = tab.Member("entries");
    if (!entries || !entries->IsArray() || entries->items.empty())
        return;
    const auto count = static_cast<long long>(entries->items.size());
    const Json* index = tab.Member("index");
    const long long own =
        std::clamp(index && index->Integer() ? *index->Integer() : count, 1LL, count);
    Json page = std::move(entries->items[std::size_t(own - 1)]);
    entries->items.clear();
    entries->items.push_back(std::move(page));
    if (Json* kept = tab.Member("index"))
        kept->text = "1";
}

// Everything of the session, nested sessions (the last one, kept for
// restoring it) and saved groups of tabs included.
void Strip(Json& node, SessionKept kept) {
    if (node.IsArray()) {
        for (Json& item : node.items)
            Strip(item, kept);
        return;
    }
    if (!node.IsObject())
        return;
    if (!kept.formData)
        node.Remove("formdata");
    if (!kept.cookies)
        node.Remove("cookies");
    if (!kept.history) {
        for (const char* closed : {"_closedTabs", "_closedWindows", "closedGroups"})
            if (Json* list = node.Member(closed); list && list->IsArray())
                list->items.clear();
        // What was typed into the address bar and not yet visited, and the
        // page a page was reached from: its referrer, and the principals
        // and policies it passed on, which name it in full.
        for (const char* name : {"userTypedValue", "userTypedClear", "referrerInfo",
                                 "triggeringPrincipal_base64", "principalToInherit_base64",
                                 "partitionedPrincipalToInherit_base64", "policyContainer", "csp"})
            node.Remove(name);
        if (node.Member("entries"))
            KeepOwnPage(node);
    }
    for (auto& member : node.members)
        Strip(member.value, kept);
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WritePrivateFile(const fs::path& file, const std::string& bytes) {
    std::error_code error;
    fs::create_directory(file.parent_path(), error); // its parent only: see WriteHistoryFreeCopies
    fs::remove(file, error);
    std::ofstream(file, std::ios::binary).close();
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out || error)
        throw HistoryFreeError("cannot write " + Printable(file));
}

} // namespace

std::optional<std::string> StripSession(std::string_view content, SessionKept kept) {
    std::optional<Json> session = ParseJson(content);
    if (!session || !session->IsObject() || !session->Member("windows"))
        return std::nullopt;
    Strip(*session, kept);
    return WriteJson(*session);
}

std::size_t WriteSessionCopies(const fs::path& profile, const fs::path& into, SessionKept kept) {
    std::vector<fs::path> files;
    std::error_code error;
    if (fs::is_regular_file(profile / "sessionstore.jsonlz4", error))
        files.push_back("sessionstore.jsonlz4");
    const fs::path backups = "sessionstore-backups";
    if (!fs::is_symlink(profile / backups, error))
        for (fs::directory_iterator entry(profile / backups, error);
             !error && entry != fs::directory_iterator(); entry.increment(error))
            if (entry->is_regular_file(error) && !entry->is_symlink(error))
                files.push_back(backups / entry->path().filename());
    std::size_t written = 0;
    for (const fs::path& file : files) {
        const std::optional<std::string> content = ReadMozLz4(ReadFile(profile / file));
        const std::optional<std::string> stripped =
            content ? StripSession(*content, kept) : std::nullopt;
        if (!stripped)
            continue; // no session of Firefox's: what it holds is not known
        WritePrivateFile(into / file, WriteMozLz4(*stripped));
        fs::last_write_time(into / file, fs::last_write_time(profile / file, error), error);
        ++written;
    }
    // The folder as the original, for its entry in the backup.
    if (fs::is_directory(into / backups, error)) {
        fs::permissions(into / backups, fs::status(profile / backups, error).permissions(), error);
        fs::last_write_time(into / backups, fs::last_write_time(profile / backups, error), error);
    }
    return written;
}

} // namespace firefox
