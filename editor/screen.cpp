#include "editor/screen.hpp"

namespace raz {

AreaTrans area_trans(GtkWidget* area) {
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  return area_trans_of_size(a.width, a.height);
}

double hit_radius(const AreaTrans& t) {
  return v_length(t.fromScreen(neuron_radius, 0) - t.fromScreen(0, 0));
}

std::optional<std::int32_t> lookup_neuro(const NeuralNet& net, Point2D p, double r) {
  std::optional<std::int32_t> best;
  double best_d = 0.0;
  for (auto [key, n] : net.nn_map) {
    double d = v_dist(p, n.n_coords);
    // Only a strictly nearer neuron replaces the best; an unordered (NaN)
    // comparison counts as nearer.
    if (!best || !(best_d <= d)) {
      best = key;
      best_d = d;
    }
  }
  if (best && best_d < r) return best;
  return std::nullopt;
}

}  // namespace raz
