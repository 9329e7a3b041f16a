#include "editor/timers.hpp"

#include "editor/canvas.hpp"
#include "editor/gtk_glue.hpp"

namespace raz {

std::function<FiredLog()> make_takeFired(Cell<FiredLog> firedLog) {
  return [firedLog] {
    FiredLog log = firedLog.get();
    firedLog.set({});
    return log;
  };
}

void redraw_tick(GtkWidget* sim_area, const std::function<void()>& refreshPanel) {
  // GDK goes on exposing an area whose toplevel has been unmapped from
  // outside (iconified); the expose would draw nothing anyway.
  if (area_can_be_seen(sim_area)) gtk_widget_queue_draw(sim_area);
  refreshPanel();
}

void step_tick(const CBRef<NeuralNet>& netRef, const Cell<FiredLog>& firedLog) {
  const NeuralNet net = readCBRef(netRef);
  std::vector<std::int32_t> fired = nn_step(net);
  FiredLog& log = *firedLog.ptr();
  log.push_front(std::move(fired));
  // Older step lists would only paint the same red fans again.
  if (log.size() > kFiredLogLimit) log.pop_back();
}

void stimulus_tick(const CBRef<NeuralNet>& netRef) {
  const NeuralNet net = readCBRef(netRef);
  if (net.nn_map.empty()) return;
  n_exite((*net.nn_map.begin()).neuron, ExitatoryImp{kStimulus});
}

std::array<guint, 3> add_timers(FailureReporter& reporter, const Editor& ed) {
  const guint redraw = add_timeout(
      reporter, kRedrawPeriodMs,
      [area = ed.widgets.sim_area, refresh = ed.refreshPanel] { redraw_tick(area, refresh); });
  const guint step =
      add_timeout(reporter, kStepPeriodMs,
                  [netRef = ed.state.netRef, log = ed.state.firedLog] { step_tick(netRef, log); });
  const guint stimulus = add_timeout(reporter, kStimulusPeriodMs,
                                     [netRef = ed.state.netRef] { stimulus_tick(netRef); });
  return {redraw, step, stimulus};
}

}  // namespace raz
