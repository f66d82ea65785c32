#pragma once
// Every event handler of the window runs inside this boundary: an error that
// escapes it becomes an error box titled "Corvane Tool" with the error's
// description, and the window goes on working.

#include <functional>

void RunGuarded(const std::function<void()>& handler);
