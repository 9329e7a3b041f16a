#include "editor/panel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <system_error>

#include "editor/gtk_glue.hpp"
#include "persistence/number_text.hpp"

namespace raz {
namespace {

// The neuron under the selection, or null when nothing (present) is selected.
const Neuron* selected_neuron(const NeuralNet& net, const Selection& sel) {
  return sel ? net.nn_map.find(*sel) : nullptr;
}

void set_text(GtkWidget* label, const std::string& text) {
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// What the spin button shows for a weight: the weight clamped to its range.
double in_range(GtkSpinButton* b, double weight) {
  double lo = 0.0, hi = 0.0;
  gtk_spin_button_get_range(b, &lo, &hi);
  return std::clamp(weight, lo, hi);
}

// The value the spin button holds after reading its own text back for
// weight: clamped, then rounded to the digits it shows.
double read_back(GtkSpinButton* b, double weight) {
  const double shown = in_range(b, weight);
  if (!std::isfinite(shown)) return shown;
  char buf[400];
  const int digits = static_cast<int>(gtk_spin_button_get_digits(b));
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed, digits);
  double back = shown;
  if (ec == std::errc()) std::from_chars(buf, end, back);
  return back;
}

}  // namespace

std::function<void()> make_refreshPanel(const EditorState& state, const Widgets& w) {
  return [netRef = state.netRef, selRef = state.selRef, setters = state.weightSetters,
          lbl_ex = w.lbl_ex, lbl_inh = w.lbl_inh, lbl_fires = w.lbl_fires] {
    const Selection sel = readCBRef(selRef);
    const NeuralNet net = readCBRef(netRef);
    const Neuron* n = selected_neuron(net, sel);
    if (!n) {
      set_text(lbl_ex, kNoPotential);
      set_text(lbl_fires, kNoFires);
      set_text(lbl_inh, kNoInhibition);
      return;
    }
    const double potential = n->n_exitation.get();
    const std::int32_t fires = n->n_fires.get();
    const double inhibition = sum_inhibitors(*n);
    set_text(lbl_ex, one_decimal_text(potential));
    set_text(lbl_inh, one_decimal_text(inhibition));
    set_text(lbl_fires, IntText(fires));
    const std::vector<WeightSetter> list = setters.get();
    std::size_t k = 0;
    for (const Synapse& s : n->n_synapses) {
      if (k == list.size()) break;
      list[k++](i_exitation(s.s_weight.get()));
    }
  };
}

CBRef<Selection>::Callback make_selectionChanged(FailureReporter& reporter,
                                                 const EditorState& state, const Widgets& w) {
  return
      [&reporter, netRef = state.netRef, setters = state.weightSetters, lbl_number = w.lbl_number,
       goal = w.vbox_synapse_goal, weight = w.vbox_synapse_weight](const Selection& sel) {
        const NeuralNet net = readCBRef(netRef);
        const Neuron* n = selected_neuron(net, sel);
        set_text(lbl_number, n ? IntText(*sel) : kNoNumber);
        clear_container(GTK_CONTAINER(goal));
        clear_container(GTK_CONTAINER(weight));
        std::vector<WeightSetter> row_setters;
        // With nothing selected no one applies the setters; dropping them keeps
        // no pointer to the removed spin buttons.
        if (!n) {
          setters.set({});
          return;
        }
        for (const Synapse& s : n->n_synapses) {
          GtkWidget* label = gtk_label_new(IntText(s.s_target).c_str());
          GtkWidget* spin = gtk_spin_button_new_with_range(-15.0, 15.0, 0.5);
          // Set while the program itself sets the value, so that showing a
          // weight (clamped to the range, say) never writes it back.
          auto setting = std::make_shared<bool>(false);
          connect_signal(reporter, spin, "value-changed",
                         [cell = s.s_weight, setting](GtkSpinButton* b) {
                           if (*setting) return;
                           const double v = gtk_spin_button_get_value(b);
                           // Leaving the spin button reads its text back: a weight
                           // with more digits than it shows comes back rounded
                           // although nobody turned it.
                           if (v == read_back(b, i_exitation(cell.get()))) return;
                           cell.set(with_exitation(cell.get(), v));
                         });
          gtk_box_pack_end_defaults(GTK_BOX(goal), label);
          gtk_box_pack_end_defaults(GTK_BOX(weight), spin);
          row_setters.push_back([spin, setting](double v) {
            GtkSpinButton* b = GTK_SPIN_BUTTON(spin);
            // Setting the value it already holds would rewrite its text and
            // throw away what the user is typing there.
            if (gtk_spin_button_get_value(b) == in_range(b, v)) return;
            *setting = true;
            gtk_spin_button_set_value(b, v);
            *setting = false;
          });
        }
        setters.set(std::move(row_setters));
        gtk_widget_show_all(goal);
        gtk_widget_show_all(weight);
      };
}

CBRef<NeuralNet>::Callback make_netChanged(const EditorState& state,
                                           std::function<void()> refreshPanel,
                                           GtkWidget* sim_area) {
  return [selRef = state.selRef, refreshPanel = std::move(refreshPanel),
          sim_area](const NeuralNet& net) {
    // The same selection again, or none when the new network lacks its key.
    modifyCBRef(selRef, [&net](const Selection& s) {
      return (s && net.nn_map.find(*s)) ? s : Selection{};
    });
    gtk_widget_queue_draw(sim_area);
    refreshPanel();
  };
}

void clear_container(GtkContainer* c) {
  GList* children = gtk_container_get_children(c);
  for (GList* l = children; l; l = l->next) gtk_container_remove(c, GTK_WIDGET(l->data));
  g_list_free(children);
}

}  // namespace raz
