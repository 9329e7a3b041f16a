#include "editor/mouse.hpp"

#include "editor/gtk_glue.hpp"

namespace raz {

void when_pressed(FailureReporter& reporter, GtkWidget* button, std::function<void()> action) {
  connect_signal(reporter, button, "released", [action = std::move(action)](GtkButton* b) {
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b))) action();
  });
}

gboolean areaClicked(const EditorState&, const std::function<void()>& refreshPanel,
                     GtkWidget* area) {
  gtk_widget_queue_draw(area);
  refreshPanel();
  return TRUE;
}

}  // namespace raz
