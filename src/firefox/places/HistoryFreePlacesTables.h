#pragma once
// Taking the unticked kinds of data out of in-memory copies of Firefox's
// two databases of pages: places.sqlite (bookmarks, browsing history,
// downloads) and favicons.sqlite (the icons of those pages). Firefox's own
// triggers, which would do part of it, exist only while Firefox has the
// database open; this does all of it.

#include <string>

struct sqlite3;

namespace firefox {

// What a copy of places.sqlite keeps.
struct PlacesKept {
    bool bookmarks = true; // bookmarks, their folders, tags, keywords
    bool history = true;   // visits but downloads, and what is worked out from them
    bool downloads = true; // download visits and their annotations

    bool All() const { return bookmarks && history && downloads; }
    bool None() const { return !bookmarks && !history && !downloads; }
};

// Takes out of the places database in `schema` what `kept` leaves out.
// Places that only the left-out data used go; what is worked out from
// visits (counts, dates, frecencies, origin statistics) is set as Firefox
// sets it for such a page, or marked for Firefox to work out again.
void TakeOutOfPlaces(sqlite3* db, const std::string& schema, PlacesKept kept);

// Keeps of the favicons database in `schema` the icons of the pages that
// the places database in `placesSchema` still holds, and the site icons
// (/favicon.ico) of their sites; false, leaving it as it was, when it is not
// a favicons database of a known layout.
bool KeepIconsOfPlaces(sqlite3* db, const std::string& schema, const std::string& placesSchema);

} // namespace firefox
