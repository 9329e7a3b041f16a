// The mouse modes: the radio buttons that choose them and the press handler
// of the drawing area that acts on them.
//
// areaClicked reads the mode, the network and the pointer (never the
// event), finds the neuron under the pointer, acts on the mode, then queues
// a redraw and refreshes the panel, after every press.  An area of 60 pixels
// or less in either direction hits no neuron and adds none.  A link target
// click whose source the network no longer holds links nothing and returns
// to the source mode.  Nothing here fails.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "editor/editor.hpp"

namespace raz {

// The excitation a click in SM_Exite delivers.
inline constexpr double click_excitation = 10.0;

// Runs action whenever the toggle button becomes active (by a click, the
// keyboard or a mnemonic) and whenever it is released while active (a click
// on the button already active).
void when_pressed(FailureReporter& reporter, GtkWidget* button, std::function<void()> action);

// The button-press handler of sim_area: reads the pointer, acts on the mode,
// queues a redraw and refreshes the panel.  Always true.
gboolean areaClicked(const EditorState& state, const std::function<void()>& refreshPanel,
                     GtkWidget* area);

}  // namespace raz
