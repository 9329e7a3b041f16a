#include "editor/menu.hpp"

namespace raz {

GtkWidget* createMenuBar(FailureReporter&, const std::vector<MenuDescr>&) {
  return gtk_menu_bar_new();
}

std::vector<MenuDescr> menuBarDescr(FailureReporter&, const CBRef<NeuralNet>&, GtkWidget*) {
  return {};
}

}  // namespace raz
