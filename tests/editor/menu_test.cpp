// The menu bar: its builder, the program's menus and the items that need no
// dialog.
#include "editor/menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/glib_handles.hpp"
#include "editor/gtk_glue.hpp"
#include "gui_support.hpp"
#include "menu_support.hpp"

namespace raz::test {
namespace {

// The label that a menu item holds as its child; the tests read its use-underline flag, shown text
// and mnemonic keyval through it.
GtkLabel* item_label(GtkWidget* item) { return GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))); }

// The keyval that a mnemonic on the letter ch answers to.
guint mnemonic_keyval(gunichar ch) { return gdk_keyval_to_lower(gdk_unicode_to_keyval(ch)); }

// Each case's label serves both as a menu title and as every item of every menu, so the bar holds
// seven menus of seven items. A single underscore is hidden, a trailing one is dropped and a
// doubled one shows as one. A label without any underscore, the empty one included, gets no
// mnemonic.
TEST(MenuBar, MakesMnemonicItemsExactlyForLabelsWithAnUnderscore) {
  struct Case {
    const char* label;
    bool mnemonic;
    const char* shown;
  } cases[] = {
      {"_Файл", true, "Файл"}, {"Fi_le", true, "File"},   {"end_", true, "end"},
      {"a__b", true, "a_b"},   {"Plain", false, "Plain"}, {"Без черты", false, "Без черты"},
      {"", false, ""},
  };
  std::vector<MenuItemDescr> items;
  // No item has an action; only the labels are under test.
  for (const Case& c : cases) items.push_back({c.label, std::nullopt});
  std::vector<MenuDescr> description;
  for (const Case& c : cases) description.push_back({c.label, items});
  // The bar has no parent here, so its floating reference is sunk and held for the test.
  const ObjectRef<GtkWidget> bar = ref_sink(createMenuBar(reporter(), description));
  ASSERT_TRUE(GTK_IS_MENU_BAR(bar.get()));
  EXPECT_FALSE(gtk_widget_get_visible(bar.get()));

  const std::vector<GtkWidget*> titles = children_of(bar.get());
  ASSERT_EQ(titles.size(), std::size(cases));
  for (std::size_t t = 0; t < titles.size(); ++t) {
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[t]));
    ASSERT_TRUE(GTK_IS_MENU(menu));
    std::vector<GtkWidget*> row = children_of(menu);
    // With the title in front, one loop checks it like the items: index 0 takes case t and index i
    // takes case i - 1. For menu t = 2, row[0] and row[3] are both checked against "end_".
    row.insert(row.begin(), titles[t]);
    ASSERT_EQ(row.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const Case& c = cases[i == 0 ? t : i - 1];
      SCOPED_TRACE(std::string("menu ") + cases[t].label + ", label \"" + c.label + "\"");
      EXPECT_EQ(label_of(row[i]), c.label);
      EXPECT_EQ(bool(gtk_label_get_use_underline(item_label(row[i]))), c.mnemonic);
      EXPECT_STREQ(gtk_label_get_text(item_label(row[i])), c.shown);
    }
  }
}

// The three actions count into runs by position, and "_none" has no action. The cases are applied
// in order, and each lists the counts after its own activation. So activating "_none", or "_two" a
// second time, shows that only the activated item's action runs.
TEST(MenuBar, ActivatingAnItemRunsItsOwnActionOnly) {
  std::vector<int> runs(3, 0);
  const std::vector<MenuDescr> description{
      {"_A", {{"_one", [&] { ++runs[0]; }}, {"_none", std::nullopt}, {"_two", [&] { ++runs[1]; }}}},
      {"_B", {{"_three", [&] { ++runs[2]; }}}},
  };
  const ObjectRef<GtkWidget> bar = ref_sink(createMenuBar(reporter(), description));
  const std::vector<GtkWidget*> titles = children_of(bar.get());
  ASSERT_EQ(titles.size(), 2u);
  const std::vector<GtkWidget*> a =
      children_of(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[0])));
  const std::vector<GtkWidget*> b =
      children_of(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[1])));
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 1u);

  struct Case {
    GtkWidget* item;
    std::vector<int> after;
  } cases[] = {
      {a[0], {1, 0, 0}}, {a[1], {1, 0, 0}}, {a[2], {1, 1, 0}},
      {b[0], {1, 1, 1}}, {a[2], {1, 2, 1}}, {a[1], {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(label_of(c.item));
    gtk_menu_item_activate(GTK_MENU_ITEM(c.item));
    EXPECT_EQ(runs, c.after);
  }
}

TEST(ProgramMenus, HoldTheirItemsInOrderEachWithItsMnemonic) {
  Editor ed = start_test_editor();
  // The program's menu bar is the single child of alignment3, and in the started editor it is
  // already mapped.
  GtkWidget* bar = gtk_bin_get_child(GTK_BIN(ed.widgets.alignment3));
  ASSERT_TRUE(GTK_IS_MENU_BAR(bar));
  EXPECT_TRUE(gtk_widget_get_mapped(bar));

  struct Menu {
    const char* label;
    std::vector<const char*> items;
  } menus[] = {
      {"_Файл", {"_Создать", "_Сохранить", "_Загрузить", "_Выход"}},
      {"_Справка", {"_Помощь", "_О программе"}},
  };
  const std::vector<GtkWidget*> titles = children_of(bar);
  ASSERT_EQ(titles.size(), std::size(menus));
  for (std::size_t m = 0; m < titles.size(); ++m) {
    // The item count is checked before the title is put in front, so a mismatch is reported with
    // the menu's label.
    std::vector<GtkWidget*> row = children_of(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[m])));
    std::vector<const char*> labels = menus[m].items;
    ASSERT_EQ(row.size(), labels.size()) << menus[m].label;
    row.insert(row.begin(), titles[m]);
    labels.insert(labels.begin(), menus[m].label);
    for (std::size_t i = 0; i < row.size(); ++i) {
      SCOPED_TRACE(labels[i]);
      EXPECT_EQ(label_of(row[i]), labels[i]);
      GtkLabel* label = item_label(row[i]);
      EXPECT_TRUE(gtk_label_get_use_underline(label));
      // Every label starts with "_": the mnemonic is its first letter.
      EXPECT_EQ(gtk_label_get_mnemonic_keyval(label),
                mnemonic_keyval(g_utf8_get_char(labels[i] + 1)));
    }
  }
  close_test_editor(ed);
}

// Three neurons, unlike the single-neuron start-up network, so that storing the start-up network
// is seen as a change.
NeuralNet three_neurons() {
  NeuralNet net = emptyNet();
  net = nn_create_neuron(net, {}, {0.1, 0.1});
  net = nn_create_neuron(net, {0}, {0.9, 0.1});
  net = nn_create_neuron(net, {0, 1}, {0.5, 0.9});
  return net;
}

// The start-up network: only key 0, at (0.5, 0.2), calm, with no inhibition, fires or synapses,
// and free_ind 1 as the next key to hand out.
void expect_startup_network(const NeuralNet& net) {
  EXPECT_EQ(net.free_ind, 1);
  ASSERT_EQ(net.nn_map.size(), 1u);
  const Neuron* n = net.nn_map.find(0);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->n_coords.p_x, 0.5);
  EXPECT_EQ(n->n_coords.p_y, 0.2);
  EXPECT_EQ(n->n_exitation.get(), calm);
  EXPECT_TRUE(n->n_inhibited.get().empty());
  EXPECT_EQ(n->n_fires.get(), 0);
  EXPECT_TRUE(n->n_synapses.empty());
}

TEST(NewItem, StoresAFreshStartupNetworkEveryTimeAndNotifies) {
  Editor ed = start_test_editor();
  const CBRef<NeuralNet>& netRef = ed.state.netRef;
  // Written before the counter is attached, so this setup store is not counted.
  writeCBRef(netRef, three_neurons());
  StoreCounter stores;
  stores.attach(netRef);
  GtkWidget* item = menu_item(ed, "_Файл", "_Создать");

  // The second round starts from a network that already equals the
  // start-up one, and still gets a new one.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const NeuralNet before = readCBRef(netRef);
    // Disturb the cells so that shared cells would show.
    before.nn_map.find(0)->n_exitation.set(-55.0);
    before.nn_map.find(0)->n_fires.set(9);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    const NeuralNet after = readCBRef(netRef);
    expect_startup_network(after);
    EXPECT_EQ(*stores.count, round);
    // The value the store callback received shares its cells with the one read back, so it is the
    // very network that was stored.
    EXPECT_TRUE(
        stores.last->nn_map.find(0)->n_exitation.same_cell(after.nn_map.find(0)->n_exitation));
    const Neuron* old0 = before.nn_map.find(0);
    const Neuron* new0 = after.nn_map.find(0);
    EXPECT_FALSE(old0->n_exitation.same_cell(new0->n_exitation));
    EXPECT_FALSE(old0->n_inhibited.same_cell(new0->n_inhibited));
    EXPECT_FALSE(old0->n_fires.same_cell(new0->n_fires));
    // The old cell keeps -55, so activation built new cells rather than resetting the old ones.
    EXPECT_EQ(old0->n_exitation.get(), -55.0);
  }
  close_test_editor(ed);
}

// Counts the mapped toplevel windows, to show that an item opened none.
std::size_t mapped_toplevels() {
  std::size_t n = 0;
  const GListPtr list(gtk_window_list_toplevels());
  for (GList* l = list.get(); l; l = l->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(l->data))) ++n;
  }
  return n;
}

TEST(HelpItem, DoesNothingHoweverOftenActivated) {
  Editor ed = start_test_editor();
  const NeuralNet before = readCBRef(ed.state.netRef);
  StoreCounter stores;
  stores.attach(ed.state.netRef);
  const std::size_t windows = mapped_toplevels();
  GtkWidget* item = menu_item(ed, "_Справка", "_Помощь");
  for (int i = 0; i < 5; ++i) gtk_menu_item_activate(GTK_MENU_ITEM(item));
  // Lets any idle or queued work that the activations started run before the checks.
  pump();
  EXPECT_EQ(*stores.count, 0);
  EXPECT_EQ(mapped_toplevels(), windows);
  // Neuron 0 still has the same excitation cell, so the network was not replaced.
  EXPECT_TRUE(readCBRef(ed.state.netRef)
                  .nn_map.find(0)
                  ->n_exitation.same_cell(before.nn_map.find(0)->n_exitation));
  EXPECT_TRUE(gtk_widget_get_sensitive(item));
  close_test_editor(ed);
}

TEST(QuitItem, LeavesTheMainLoopWithoutDestroyingTheWindow) {
  Editor ed = start_test_editor();
  // The flag is shared with the handler, so the handler stays valid when close_test_editor
  // destroys the window at the end.
  auto destroyed = std::make_shared<bool>(false);
  connect_signal(reporter(), ed.widgets.window1, "destroy",
                 [destroyed](GtkWidget*) { *destroyed = true; });
  GtkWidget* item = menu_item(ed, "_Файл", "_Выход");
  bool timed_out = false;
  bool activated = false;
  // The item is activated from inside the main loop, as a user's choice is;
  // a safety stop ends the loop if the item does not.
  Ticker start([&] {
    // The first tick activates the item, and later ticks do nothing.
    if (activated) return;
    activated = true;
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
  });
  // Each tick compares the time against the moment the lambda was made. After 10 seconds it sets
  // timed_out and quits the loop itself.
  Ticker safety([&, begun = std::chrono::steady_clock::now()] {
    if (std::chrono::steady_clock::now() - begun < std::chrono::seconds(10)) return;
    timed_out = true;
    gtk_main_quit();
  });
  // Returns once the quit item or the safety stop calls gtk_main_quit; both tickers stop when they
  // go out of scope after the test.
  gtk_main();
  EXPECT_TRUE(activated);
  EXPECT_FALSE(timed_out);
  EXPECT_FALSE(*destroyed);
  EXPECT_TRUE(gtk_widget_get_mapped(ed.widgets.window1));
  close_test_editor(ed);
}

}  // namespace
}  // namespace raz::test
