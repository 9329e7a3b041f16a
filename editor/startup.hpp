// Start-up and the program's entry: the first network, the editor made from
// a UI description (its state, widgets, menu bar, callbacks, handlers and
// timers), and main's body around it.
#pragma once

#include "editor/editor.hpp"

namespace raz {

// The start-up network: one neuron at (0.5, 0.2) without synapses, fresh
// cells every time.
NeuralNet build_neuro_net();

// Start-up after GTK is initialised: the state, "dendo.glade" from the
// current folder, the widgets, the menu bar, every callback, handler and
// timer; shows window1.  Throws Failure on the first thing that fails.
// Tests that drive the simulation themselves leave the timers out.
Editor start_editor(FailureReporter& reporter, bool with_timers = true);

// The whole program: GTK, start-up, the main loop.  Returns the exit status.
int editor_main(int argc, char** argv);

}  // namespace raz
