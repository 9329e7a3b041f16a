#include "editor/mouse.hpp"

#include <optional>
#include <variant>

#include "editor/gtk_glue.hpp"
#include "editor/screen.hpp"

namespace raz {
namespace {

// The target end of a link tool: stores the new network first, so that
// netChanged runs while the mode still holds the source, and only then goes
// back to the source mode.  A source that the network no longer holds (the
// network was replaced after it was picked) links nothing; any click then
// starts the tool again at its source.
void finish_link(const EditorState& state, const NeuralNet& nn, SynapseType kind,
                 std::int32_t source, const std::optional<std::int32_t>& hit, MouseMode back) {
  if (!nn.nn_map.find(source)) {
    state.modeRef.set(back);
    return;
  }
  if (!hit) return;
  writeCBRef(state.netRef, nn_add_link(nn, kind, source, *hit));
  state.modeRef.set(back);
}

}  // namespace

void when_pressed(FailureReporter& reporter, GtkWidget* button, std::function<void()> action) {
  auto run_if_active = [action = std::move(action)](GtkToggleButton* b) {
    if (gtk_toggle_button_get_active(b)) action();
  };
  // The button becomes active, whichever way: a click, the arrow keys of
  // its group, Space, a mnemonic.  Connected after the UI description was
  // loaded, so the button it makes active sets no mode.
  connect_signal(reporter, button, "toggled", run_if_active);
  // A click on the button already active toggles nothing, yet chooses the
  // tool again.  "released" runs its class handler first, so a click on an
  // inactive button has made it active (and run the action once) by now;
  // running the action again stores the same mode.
  connect_signal(reporter, button, "released",
                 [run_if_active](GtkButton* b) { run_if_active(GTK_TOGGLE_BUTTON(b)); });
}

gboolean areaClicked(const EditorState& state, const std::function<void()>& refreshPanel,
                     GtkWidget* area) {
  const MouseMode mode = state.modeRef.get();
  const NeuralNet nn = readCBRef(state.netRef);
  // The pointer now, not the event's position: every press of a double
  // click acts at the same place.
  gint x = 0;
  gint y = 0;
  gtk_widget_get_pointer(area, &x, &y);
  const AreaTrans t = area_trans(area);
  const Point2D pt = t.fromScreen(x, y);
  // An area of 60 pixels or less has no scale: nothing can be hit or added.
  auto hit = [&]() -> std::optional<std::int32_t> {
    if (!t.usable()) return std::nullopt;
    return lookup_neuro(nn, pt, hit_radius(t));
  };

  std::visit(Overloaded{
                 [&](SM_Select) { writeCBRef(state.selRef, Selection(hit())); },
                 [&](SM_AddNeuron) {
                   if (t.usable()) writeCBRef(state.netRef, nn_create_neuron(nn, {}, pt));
                 },
                 [&](SM_AddExLinkSource) {
                   if (auto k = hit()) state.modeRef.set(SM_AddExLinkTarget{*k});
                 },
                 [&](SM_AddExLinkTarget m) {
                   finish_link(state, nn, ExitatorySyn, m.source, hit(), SM_AddExLinkSource{});
                 },
                 [&](SM_AddInhLinkSource) {
                   if (auto k = hit()) state.modeRef.set(SM_AddInhLinkTarget{*k});
                 },
                 [&](SM_AddInhLinkTarget m) {
                   finish_link(state, nn, InhibitorySyn, m.source, hit(), SM_AddInhLinkSource{});
                 },
                 [&](SM_Exite) {
                   if (auto k = hit()) n_exite(*nn.nn_map.find(*k), ExitatoryImp{click_excitation});
                 },
             },
             mode);

  gtk_widget_queue_draw(area);
  refreshPanel();
  return TRUE;
}

}  // namespace raz
