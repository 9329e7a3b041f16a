#include "editor/canvas.hpp"

namespace raz {

gboolean updateCanvas(const EditorState&, const std::function<FiredLog()>& takeFired, GtkWidget*) {
  takeFired();
  return TRUE;
}

}  // namespace raz
