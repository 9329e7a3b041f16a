// The menu bar, built in code from a menu description.
//
// createMenuBar turns any description into a new GtkMenuBar (not shown): a
// label holding "_" anywhere becomes a mnemonic item, any other a plain one;
// each item's "activate" runs its action, an item without one does nothing,
// and the title items get no handler.  menuBarDescr is the program's one
// description; its Save and Load actions show their own failures and go on.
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

// The program's menus: "_Файл" ("_Создать", "_Сохранить", "_Загрузить",
// "_Выход") and "_Справка" ("_Помощь", "_О программе").
std::vector<MenuDescr> menuBarDescr(FailureReporter& reporter, const CBRef<NeuralNet>& netRef,
                                    GtkWidget* window1);

}  // namespace raz
