#include "editor/panel.hpp"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "editor/glib_handles.hpp"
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

// Where a weight's spin button is in its dealings with the program and with
// GTK, which reads the text back (Return, leaving the field, before a step)
// and writes the text for the value.
struct SpinState {
  bool setting = false;     // the row's setter is setting the value
  bool writing = false;     // the text is being written for the value
  bool edited = false;      // the user changed the text since it was last written
  bool committing = false;  // GTK is reading back text the user edited
};

// The text GTK itself writes for the spin button's value (its default
// output), written only when it differs, as GTK does.
void write_value_text(GtkSpinButton* b, SpinState& st) {
  const double value = gtk_adjustment_get_value(gtk_spin_button_get_adjustment(b));
  const GCharPtr text(
      g_strdup_printf("%0.*f", static_cast<int>(gtk_spin_button_get_digits(b)), value));
  if (std::strcmp(text.get(), gtk_entry_get_text(GTK_ENTRY(b))) == 0) return;
  st.writing = true;
  gtk_entry_set_text(GTK_ENTRY(b), text.get());
  st.writing = false;
}

// GTK's numeric filter takes only the locale's decimal point (a comma under
// ru_RU) and drops a typed '.'.  Before the filter, a '.' becomes the
// locale's point, so the filter's rules (one point, one digit after it, the
// sign in front) apply to it as to the locale's own point, and the text
// reads as the number typed.
void point_as_locale_point(GtkEditable* e, const gchar* text, gint length, gpointer position) {
  const char* point = std::localeconv()->decimal_point;
  // The filter compares single bytes: a point of more than one byte is none
  // it could take.
  if (point[0] == '.' || point[0] == '\0' || point[1] != '\0') return;
  std::string t =
      length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
  if (t.find('.') == std::string::npos) return;
  std::replace(t.begin(), t.end(), '.', point[0]);
  g_signal_stop_emission_by_name(e, "insert-text");
  gtk_editable_insert_text(e, t.data(), static_cast<gint>(t.size()), static_cast<gint*>(position));
}

struct WeightSpin {
  GtkWidget* spin;
  WeightSetter setter;
};

// A synapse row's spin button and its setter.  Every value the user gives it
// is written into the weight: a step (arrows, keys, wheel) and typed text
// once GTK reads it back, even text equal to what it showed (a weight of 4.25
// shows "4.2"; typing 4.2 stores 4.2).  A value the program gives it never
// is: the setter's, and GTK's read-back of text the user has not edited,
// which stands for the value it was written from, so that leaving the field
// keeps the 4.25.
WeightSpin make_weight_spin(FailureReporter& reporter, const Cell<Impulse>& weight) {
  GtkWidget* spin = gtk_spin_button_new_with_range(-15.0, 15.0, 0.5);
  auto st = std::make_shared<SpinState>();
  auto store = [weight](GtkSpinButton* b) {
    weight.set(with_exitation(weight.get(), gtk_spin_button_get_value(b)));
  };
  connect_signal(reporter, spin, "value-changed", [st, store](GtkSpinButton* b) {
    if (!st->setting) store(b);
  });
  connect_signal(reporter, GTK_EDITABLE(spin), "insert-text",
                 [](GtkEditable* e, gchar* text, gint length, gpointer position) {
                   point_as_locale_point(e, text, length, position);
                 });
  connect_signal(reporter, spin, "changed", [st](GtkSpinButton*) {
    if (!st->writing) st->edited = true;
  });
  connect_signal(reporter, spin, "input", [st](GtkSpinButton* b, gdouble* value) -> gint {
    if (!st->edited) {
      *value = gtk_spin_button_get_value(b);
      return TRUE;
    }
    st->committing = true;
    return FALSE;
  });
  // Every read-back ends here, whether or not the value changed: typed text
  // equal to a clamped weight's shown value changes no value but is the
  // user's all the same.  A value-changed that follows stores the same value.
  connect_signal(reporter, spin, "output", [st, store](GtkSpinButton* b) -> gboolean {
    write_value_text(b, *st);
    st->edited = false;
    if (std::exchange(st->committing, false)) store(b);
    return TRUE;
  });
  WeightSetter setter = [spin, st](double v) {
    GtkSpinButton* b = GTK_SPIN_BUTTON(spin);
    // Setting the value it already holds would rewrite its text and
    // throw away what the user is typing there.
    if (gtk_spin_button_get_value(b) == in_range(b, v)) return;
    st->setting = true;
    gtk_spin_button_set_value(b, v);
    st->setting = false;
  };
  return {spin, std::move(setter)};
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
          WeightSpin row = make_weight_spin(reporter, s.s_weight);
          gtk_box_pack_end_defaults(GTK_BOX(goal), label);
          gtk_box_pack_end_defaults(GTK_BOX(weight), row.spin);
          row_setters.push_back(std::move(row.setter));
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
  const GListPtr children(gtk_container_get_children(c));
  for (GList* l = children.get(); l; l = l->next) gtk_container_remove(c, GTK_WIDGET(l->data));
}

}  // namespace raz
