// The mouse modes: the radio buttons that choose them and the press handler
// of the drawing area that acts on them.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "editor/editor.hpp"

namespace raz {

// Runs action whenever the toggle button is released and is active then.
void when_pressed(FailureReporter& reporter, GtkWidget* button, std::function<void()> action);

// The button-press handler of sim_area: reads the pointer, acts on the mode,
// queues a redraw and refreshes the panel.  Always true.
gboolean areaClicked(const EditorState& state, const std::function<void()>& refreshPanel,
                     GtkWidget* area);

}  // namespace raz
