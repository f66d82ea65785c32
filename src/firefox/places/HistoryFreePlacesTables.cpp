#include "firefox/places/HistoryFreePlacesTables.h"

#include "firefox/places/HistoryFreePlacesSql.h"

#include <sqlite3.h>

namespace firefox {

namespace {

// Firefox's visit type of a download.
constexpr int kDownloadVisit = 7;

class Places {
public:
    Places(sqlite3* db, const std::string& schema) : db_(db), schema_(schema) {}

    std::string operator()(const std::string& table) const { return schema_ + "." + table; }
    bool Has(const std::string& table) const { return HasTable(db_, schema_, table); }
    bool HasColumn(const std::string& table, const std::string& column) const {
        return firefox::HasColumn(db_, schema_, table, column);
    }
    void Run(const std::string& sql) const { Execute(db_, sql); }
    void RunIf(const std::string& table, const std::string& sql) const {
        if (Has(table))
            Run(sql);
    }
    // ", column = value" for each column the table has.
    std::string
    SetIfPresent(const std::string& table,
                 std::initializer_list<std::pair<const char*, const char*>> columns) const {
        std::string set;
        for (const auto& [column, value] : columns)
            if (HasColumn(table, column))
                set += std::string(", ") + column + " = " + value;
        return set;
    }

    // Leaves in `table` only the rows that `kept` selects. When most rows
    // go, the few that stay are set aside and put back into the emptied
    // table: emptying a table takes no time, where deleting row by row
    // updates every index for each row.
    void KeepOnly(const std::string& table, const std::string& kept, bool mostGo) const {
        const std::string name = (*this)(table);
        if (!mostGo) {
            Run("DELETE FROM " + name + " WHERE NOT ifnull((" + kept + "), 0)");
            return;
        }
        Run("DROP TABLE IF EXISTS temp.kept_rows");
        Run("CREATE TEMP TABLE kept_rows AS SELECT * FROM " + name + " WHERE " + kept);
        Run("DELETE FROM " + name);
        Run("INSERT INTO " + name + " SELECT * FROM temp.kept_rows");
        Run("DROP TABLE temp.kept_rows");
    }

private:
    sqlite3* db_;
    std::string schema_;
};

// The visits that stay.
std::string KeptVisits(PlacesKept kept) {
    const std::string download = "visit_type = " + std::to_string(kDownloadVisit);
    if (!kept.history)
        return kept.downloads ? download : "0";
    return kept.downloads ? "1" : "visit_type IS NOT " + std::to_string(kDownloadVisit);
}

// With the history kept, the places that may go: those that data which
// goes used. (Without it, every place may go.) A place stays all the same
// while a bookmark, a keyword or a visit that stays uses it.
void NoteCandidates(const Places& p, PlacesKept kept) {
    p.Run("DROP TABLE IF EXISTS temp.gone_candidates");
    p.Run("CREATE TEMP TABLE gone_candidates (id INTEGER PRIMARY KEY)");
    if (!kept.bookmarks) {
        p.Run("INSERT OR IGNORE INTO temp.gone_candidates SELECT fk FROM " + p("moz_bookmarks") +
              " WHERE fk IS NOT NULL");
        p.RunIf("moz_keywords", "INSERT OR IGNORE INTO temp.gone_candidates SELECT place_id FROM " +
                                    p("moz_keywords") + " WHERE place_id IS NOT NULL");
    }
    // The places that lose a visit, whose last visit date changes.
    p.Run("DROP TABLE IF EXISTS temp.revisited");
    p.Run("CREATE TEMP TABLE revisited (id INTEGER PRIMARY KEY)");
    if (!kept.downloads) {
        const std::string downloaded = "SELECT place_id FROM " + p("moz_historyvisits") +
                                       " WHERE NOT ifnull((" + KeptVisits(kept) + "), 0)";
        p.Run("INSERT OR IGNORE INTO temp.gone_candidates " + downloaded);
        p.Run("INSERT OR IGNORE INTO temp.revisited " + downloaded);
    }
}

void TakeOutVisits(const Places& p, PlacesKept kept) {
    if (kept.history && kept.downloads)
        return;
    p.KeepOnly("moz_historyvisits", KeptVisits(kept), !kept.history);
    if (p.Has("moz_historyvisits_extra"))
        p.KeepOnly("moz_historyvisits_extra",
                   "visit_id IN (SELECT id FROM " + p("moz_historyvisits") + ")", !kept.history);
    if (!kept.downloads)
        p.RunIf("moz_annos", "DELETE FROM " + p("moz_annos") +
                                 " WHERE anno_attribute_id IN (SELECT id FROM " +
                                 p("moz_anno_attributes") + " WHERE name LIKE 'downloads/%')");
}

// Input history, page interactions, the new tab's statistics: all of it
// comes from browsing.
void TakeOutBrowsing(const Places& p) {
    for (const char* table :
         {"moz_inputhistory", "moz_places_metadata", "moz_places_metadata_search_queries",
          "moz_previews_tombstones", "moz_newtab_story_click", "moz_newtab_story_impression",
          "moz_newtab_shortcuts_interaction"})
        p.RunIf(table, "DELETE FROM " + p(table));
}

// Every bookmark but the roots (the root and its folders: menu, toolbar,
// tags, other bookmarks, mobile), with keywords and their annotations.
void TakeOutBookmarks(const Places& p) {
    const std::string bookmarks = p("moz_bookmarks");
    p.Run("DELETE FROM " + bookmarks + " WHERE parent <> 0 AND parent NOT IN (SELECT id FROM " +
          bookmarks + " WHERE parent = 0)");
    p.RunIf("moz_keywords", "DELETE FROM " + p("moz_keywords"));
    p.RunIf("moz_items_annos", "DELETE FROM " + p("moz_items_annos") +
                                   " WHERE item_id NOT IN (SELECT id FROM " + bookmarks + ")");
    p.RunIf("moz_bookmarks_deleted", "DELETE FROM " + p("moz_bookmarks_deleted"));
}

std::string UsedPlaces(const Places& p) {
    std::string used = "SELECT fk FROM " + p("moz_bookmarks") + " WHERE fk IS NOT NULL UNION " +
                       "SELECT place_id FROM " + p("moz_historyvisits");
    if (p.Has("moz_keywords"))
        used += " UNION SELECT place_id FROM " + p("moz_keywords") + " WHERE place_id IS NOT NULL";
    return used;
}

// Drops the candidates nothing uses any more, and whatever hung on them.
void TakeOutUnusedPlaces(const Places& p, PlacesKept kept) {
    const std::string places = p("moz_places");
    const std::string used = "id IN (" + UsedPlaces(p) + ")";
    if (kept.history)
        p.KeepOnly("moz_places", "id NOT IN (SELECT id FROM temp.gone_candidates) OR " + used,
                   false);
    else
        p.KeepOnly("moz_places", used, true);
    const std::string left = "(SELECT id FROM " + places + ")";
    p.RunIf("moz_places_extra",
            "DELETE FROM " + p("moz_places_extra") + " WHERE place_id NOT IN " + left);
    p.RunIf("moz_annos", "DELETE FROM " + p("moz_annos") + " WHERE place_id NOT IN " + left);
    p.RunIf("moz_inputhistory",
            "DELETE FROM " + p("moz_inputhistory") + " WHERE place_id NOT IN " + left);
    p.RunIf("moz_places_metadata", "DELETE FROM " + p("moz_places_metadata") +
                                       " WHERE place_id NOT IN " + left +
                                       " OR referrer_place_id NOT IN " + left);
    p.RunIf("moz_newtab_shortcuts_interaction", "DELETE FROM " +
                                                    p("moz_newtab_shortcuts_interaction") +
                                                    " WHERE place_id NOT IN " + left);
    const std::string visits = p("moz_historyvisits");
    p.Run("UPDATE " + visits + " SET from_visit = 0 WHERE from_visit <> 0 AND " +
          "from_visit NOT IN (SELECT id FROM " + visits + ")");
    if (p.HasColumn("moz_historyvisits", "triggeringPlaceId"))
        p.Run("UPDATE " + visits + " SET triggeringPlaceId = NULL WHERE triggeringPlaceId " +
              "NOT IN " + left);
}

// What Firefox works out from the visits, for the places that lost some.
void Recount(const Places& p, PlacesKept kept) {
    const std::string places = p("moz_places");
    const std::string lastVisit = "(SELECT max(visit_date) FROM " + p("moz_historyvisits") +
                                  " v WHERE v.place_id = " + "moz_places.id)";
    const std::string recalc = p.SetIfPresent(
        "moz_places",
        {{"recalc_frecency", "1"}, {"recalc_alt_frecency", "1"}, {"alt_frecency", "NULL"}});
    if (!kept.history) {
        // An unvisited page as Firefox writes one: frecency 1 (0 for a
        // query), to be worked out again on the next start.
        p.Run("UPDATE " + places + " SET visit_count = 0, typed = 0, last_visit_date = " +
              lastVisit + ", frecency = CASE WHEN url LIKE 'place:%' THEN 0 ELSE 1 END" + recalc);
    } else {
        // Only downloads went, which Firefox leaves out of a visit count.
        p.Run("UPDATE " + places + " SET last_visit_date = " + lastVisit + recalc +
              " WHERE id IN (SELECT id FROM temp.revisited)");
    }
    std::string used =
        "(SELECT count(*) FROM " + p("moz_bookmarks") + " b WHERE b.fk = moz_places.id)";
    if (p.Has("moz_keywords"))
        used += " + (SELECT count(*) FROM " + p("moz_keywords") +
                " k WHERE k.place_id = moz_places.id)";
    if (!kept.history) // the few places left
        p.Run("UPDATE " + places + " SET foreign_count = " + used);
    else if (!kept.bookmarks)
        p.Run("UPDATE " + places + " SET foreign_count = " + used + " WHERE foreign_count <> 0");
}

// Origins of places that went go too; the frecencies of those that stay
// are worked out again, and with them the statistics the address bar's
// completion works from.
void Origins(const Places& p, PlacesKept kept) {
    if (!p.Has("moz_origins") || !p.HasColumn("moz_places", "origin_id"))
        return;
    const std::string origins = p("moz_origins");
    p.Run("DELETE FROM " + origins + " WHERE id NOT IN (SELECT origin_id FROM " + p("moz_places") +
          " WHERE origin_id IS NOT NULL)");
    const std::string recalc = p.SetIfPresent(
        "moz_origins",
        {{"recalc_frecency", "1"}, {"recalc_alt_frecency", "1"}, {"alt_frecency", "NULL"}});
    if (!kept.history) {
        // Summed once for all: a sum for each origin may cost a scan of the
        // places each, by statistics that no longer hold.
        p.Run("CREATE TEMP TABLE origin_frecency (id INTEGER PRIMARY KEY, total INTEGER)");
        p.Run("INSERT INTO temp.origin_frecency SELECT origin_id, SUM(frecency) FROM " +
              p("moz_places") + " WHERE frecency > 0 AND origin_id IS NOT NULL GROUP BY origin_id");
        p.Run("UPDATE " + origins + " SET frecency = IFNULL((SELECT total FROM " +
              "temp.origin_frecency f WHERE f.id = moz_origins.id), 0)" + recalc);
        p.Run("DROP TABLE temp.origin_frecency");
    } else if (!recalc.empty())
        p.Run("UPDATE " + origins + " SET " + recalc.substr(2) + " WHERE id IN (SELECT " +
              "origin_id FROM " + p("moz_places") +
              " WHERE id IN (SELECT id FROM temp.revisited))");
    p.RunIf("moz_meta",
            "DELETE FROM " + p("moz_meta") + " WHERE key LIKE 'origin\\_%' ESCAPE '\\'");
}

// "www.example.org/favicon.ico" of "https://www.example.org/favicon.ico":
// the form in which Firefox finds a site's icon for any page of the site,
// whatever its scheme and "www.".
void FixedUrl(sqlite3_context* context, int, sqlite3_value** values) {
    const unsigned char* text = sqlite3_value_text(values[0]);
    std::string url = text ? reinterpret_cast<const char*>(text) : "";
    if (const auto scheme = url.find("://"); scheme != std::string::npos)
        url.erase(0, scheme + 3);
    if (url.starts_with("www."))
        url.erase(0, 4);
    sqlite3_result_text(context, url.c_str(), static_cast<int>(url.size()), SQLITE_TRANSIENT);
}

} // namespace

void TakeOutOfPlaces(sqlite3* db, const std::string& schema, PlacesKept kept) {
    if (kept.All())
        return;
    const Places p(db, schema);
    if (kept.history)
        NoteCandidates(p, kept);
    TakeOutVisits(p, kept);
    if (!kept.history)
        TakeOutBrowsing(p);
    if (!kept.bookmarks)
        TakeOutBookmarks(p);
    TakeOutUnusedPlaces(p, kept);
    Recount(p, kept);
    Origins(p, kept);
    p.Run("DROP TABLE IF EXISTS temp.gone_candidates");
    p.Run("DROP TABLE IF EXISTS temp.revisited");
}

bool KeepIconsOfPlaces(sqlite3* db, const std::string& schema, const std::string& placesSchema) {
    const Places icons(db, schema);
    for (const char* table : {"moz_icons", "moz_pages_w_icons", "moz_icons_to_pages"})
        if (!icons.Has(table))
            return false;
    if (!icons.HasColumn("moz_icons", "root") || !icons.HasColumn("moz_pages_w_icons", "page_url"))
        return false;
    const Places places(db, placesSchema);
    sqlite3_create_function(db, "corvane_fixed_url", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            FixedUrl, nullptr, nullptr);
    icons.Run("DROP TABLE IF EXISTS temp.kept_sites");
    icons.Run("CREATE TEMP TABLE kept_sites (site TEXT PRIMARY KEY)");
    if (places.Has("moz_origins"))
        icons.Run("INSERT OR IGNORE INTO temp.kept_sites SELECT corvane_fixed_url(prefix || host "
                  "|| '/favicon.ico') FROM " +
                  places("moz_origins"));
    icons.Run("DELETE FROM " + icons("moz_pages_w_icons") + " WHERE page_url NOT IN (SELECT url " +
              "FROM " + places("moz_places") + " WHERE url IS NOT NULL)");
    icons.Run("DELETE FROM " + icons("moz_icons_to_pages") + " WHERE page_id NOT IN (SELECT id " +
              "FROM " + icons("moz_pages_w_icons") + ")");
    icons.Run("DELETE FROM " + icons("moz_icons") + " WHERE id NOT IN (SELECT icon_id FROM " +
              icons("moz_icons_to_pages") + ") AND NOT (root <> 0 AND " +
              "corvane_fixed_url(icon_url) IN (SELECT site FROM temp.kept_sites))");
    icons.Run("DROP TABLE temp.kept_sites");
    return true;
}

} // namespace firefox
