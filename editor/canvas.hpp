// The picture of the network, drawn afresh on every expose of the drawing
// area: synapse fans, the fans of neurons that fired since the last redraw in
// red, the selection and link-source rings, the neuron discs and labels.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "editor/editor.hpp"

namespace raz {

// The expose handler of sim_area; always true.  Throws a user error when a
// cairo context ends in a status other than success.
gboolean updateCanvas(const EditorState& state, const std::function<FiredLog()>& takeFired,
                      GtkWidget* area);

}  // namespace raz
