#pragma once
// The preferences with which the tests start Firefox: quietly (no first-run
// pages, no questions, no crash recovery), with a window that a page may
// close.

namespace firefox_test {

inline constexpr char kQuietStart[] = R"(
user_pref("dom.allow_scripts_to_close_windows", true);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.startup.page", 0);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
)";

} // namespace firefox_test
