/*
 * Builds the GTK menu bar from a menu description and supplies the program's own description.
 * menuBarDescr pairs each label with an action that holds copies of what it needs. createMenuBar
 * turns that into title items with submenus and connects each item's activate signal through
 * connect_signal, so a failure in an action goes to the reporter.
 */
#include "editor/menu.hpp"

#include "editor/about.hpp"
#include "editor/file_commands.hpp"
#include "editor/gtk_glue.hpp"
#include "editor/startup.hpp"

namespace raz {
namespace {

// A label holding an underscore anywhere becomes a mnemonic item, so "_Файл" underlines Ф; any
// other label is shown as written.
GtkWidget* make_item(const std::string& label) {
  if (label.find('_') != std::string::npos) return gtk_menu_item_new_with_mnemonic(label.c_str());
  return gtk_menu_item_new_with_label(label.c_str());
}

}  // namespace

GtkWidget* createMenuBar(FailureReporter& reporter, const std::vector<MenuDescr>& description) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& [menu_label, items] : description) {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* title = make_item(menu_label);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    for (const auto& [label, action] : items) {
      GtkWidget* item = make_item(label);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      // The handler keeps its own copy of the action, so it outlives description; an item with no
      // action does nothing.
      connect_signal(reporter, GTK_MENU_ITEM(item), "activate", [action](GtkMenuItem*) {
        if (action) (*action)();
      });
    }
  }
  return bar;
}

std::vector<MenuDescr> menuBarDescr(FailureReporter& reporter, const CBRef<NeuralNet>& netRef,
                                    GtkWidget* window1) {
  // The Save and Load actions keep this pointer, so the reporter must outlive the menu.
  FailureReporter* rep = &reporter;
  std::vector<MenuItemDescr> file{
      {"_Создать", [netRef] { writeCBRef(netRef, build_neuro_net()); }},
      {"_Сохранить", [rep, window1, netRef] { openSaveFileDialog(*rep, window1, netRef); }},
      {"_Загрузить", [rep, window1, netRef] { openOpenFileDialog(*rep, window1, netRef); }},
      {"_Выход", [] { gtk_main_quit(); }},
  };
  std::vector<MenuItemDescr> help{
      {"_Помощь", std::nullopt},
      {"_О программе", [] { showDiaAbout(); }},
  };
  return {{"_Файл", std::move(file)}, {"_Справка", std::move(help)}};
}

}  // namespace raz
