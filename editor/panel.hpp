// The side panel: the selected neuron's key, potential, summed inhibition
// and firing count, and the synapse editor (one row per outgoing synapse:
// the target's key and a spin button with the weight).
//
// A selected key that the current network lacks counts as no selection.
// Showing a weight never changes it, and a weight the user sets is always
// stored: a spin button writes its synapse's weight for every step the user
// takes and for text the user typed (even text equal to the shown rounding
// of the weight), never for its own text read back when the field is left
// or Return is pressed without an edit.  A refresh leaves a spin button that
// already shows its weight alone, so a value being typed there survives it.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "editor/editor.hpp"

namespace raz {

inline constexpr const char* kNoPotential = "-XX.x";
inline constexpr const char* kNoInhibition = "X.x";
inline constexpr const char* kNoFires = "YYYY";
inline constexpr const char* kNoNumber = "-";

// Writes the numbers of the selected neuron (or the placeholders) and sets
// each synapse row's spin button to the weight its synapse holds now.
std::function<void()> make_refreshPanel(const EditorState& state, const Widgets& w);

// The callback of the selection cell: the number label and the synapse rows.
CBRef<Selection>::Callback make_selectionChanged(FailureReporter& reporter,
                                                 const EditorState& state, const Widgets& w);

// The callback of the network cell: re-announces the selection (none when
// the new network lacks its key), queues a redraw, refreshes the panel.
CBRef<NeuralNet>::Callback make_netChanged(const EditorState& state,
                                           std::function<void()> refreshPanel, GtkWidget* sim_area);

// Removes every child of the container.
void clear_container(GtkContainer* c);

}  // namespace raz
