// The modal error message box: error icon, one OK button, no owner window,
// modal, titled `title`; returns once it is answered.  Without a GUI it writes
// "<title>: <text>" and a line end to standard error instead.
#pragma once

#include <string>

namespace raz {

void show_error_box(const std::string& title, const std::string& text, bool gui_ready);

}  // namespace raz
