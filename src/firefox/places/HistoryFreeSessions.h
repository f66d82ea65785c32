#pragma once
// What the backup items leave out of Firefox's stored sessions. A session
// file (sessionstore.jsonlz4, and the earlier sessions in
// sessionstore-backups) holds besides the open windows and tabs each tab's
// pages back and forward, the tabs and windows closed lately, the session
// cookies and what was typed into forms. When the stored sessions are kept
// but the browsing history, the cookies or the form history are not, the
// session files go into the backup as copies without them: the open tabs
// stay, each at its page, as Firefox's own clearing of the history leaves
// them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace firefox {

struct SessionKept {
    bool history = true;  // the pages before and after each tab's own, closed tabs and windows
    bool cookies = true;  // session cookies
    bool formData = true; // what was typed into the pages' forms

    bool All() const { return history && cookies && formData; }
};

// The session without what `kept` leaves out; nothing when `content` is not
// a session as Firefox writes one.
std::optional<std::string> StripSession(std::string_view content, SessionKept kept);

// Writes into `into` a copy of each of the profile's session files without
// what `kept` leaves out, each readable by its owner alone; a file that is
// no session Firefox wrote is left out. Returns how many it wrote. Throws
// HistoryFreeError when a copy cannot be written.
std::size_t WriteSessionCopies(const std::filesystem::path& profile,
                               const std::filesystem::path& into, SessionKept kept);

} // namespace firefox
