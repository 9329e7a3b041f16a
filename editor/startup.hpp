// Start-up and the program's entry: the first network, the editor made from
// a UI description (its state, widgets, menu bar, callbacks, handlers and
// timers), and main's body around it.
#pragma once

#include <string>

#include "editor/editor.hpp"

namespace raz {

// The start-up network: one neuron at (0.5, 0.2) without synapses, fresh
// cells every time.
NeuralNet build_neuro_net();

// Start-up after GTK is initialised: the state, the UI description in the
// file ui_file, the widgets, the menu bar, every callback, handler and timer;
// shows window1.  Throws Failure on the first thing that fails: a file that
// cannot be read as a UI description is a failed match at the load step.
// Tests that drive the simulation themselves leave the timers out.
Editor start_editor(FailureReporter& reporter, const std::string& ui_file, bool with_timers = true);

// The whole program: GTK, start-up from "dendo.glade" in the current folder,
// the main loop.  Returns the exit status.
int editor_main(int argc, char** argv);

}  // namespace raz
