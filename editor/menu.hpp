// The menu bar, built in code from a menu description.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.hpp"

namespace raz {

// (item label, optional action).
using MenuItemDescr = std::pair<std::string, std::optional<std::function<void()>>>;
// (menu label, items in order).
using MenuDescr = std::pair<std::string, std::vector<MenuItemDescr>>;

// A new menu bar holding the whole description; not shown.
GtkWidget* createMenuBar(FailureReporter& reporter, const std::vector<MenuDescr>& description);

// The program's menus: File (new, save, load, quit) and Help (help, about).
std::vector<MenuDescr> menuBarDescr(FailureReporter& reporter, const CBRef<NeuralNet>& netRef,
                                    GtkWidget* window1);

}  // namespace raz
