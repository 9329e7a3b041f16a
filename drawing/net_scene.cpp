#include "drawing/net_scene.hpp"

#include <charconv>
#include <string>
#include <variant>
#include <vector>

namespace raz {
namespace {

// The unit of a vector of length zero has not-a-number components, which
// cairo would quietly draw at the window's edge.
bool has_direction(Pair v) { return v_length(v) != 0.0; }

// Reads every element of one picture, in drawing order, into the scene.
class PictureReader {
 public:
  PictureReader(Scene& scene, AreaTrans t, const NeuronMap<Neuron>& map)
      : scene_(scene), t_(t), map_(map) {}

  void fan(Color colour, const Neuron& n) {
    if (n.n_synapses.empty()) return;
    // Every weight is read here, before any drawing.
    targets_.clear();
    for (const Synapse& syn : n.n_synapses) {
      const Impulse impulse = syn.s_weight.get();
      // A target the network lacks has no position: its branch is left out
      // and it does not count in the centroid.
      const Neuron* target = map_.find(syn.s_target);
      if (!target) continue;
      targets_.push_back({impulse, target->n_coords});
    }

    Point2D sum = n.n_coords;
    for (const Target& b : targets_) sum = sum + b.position;
    const Point2D centroid = (1.0 / static_cast<double>(targets_.size() + 1)) * sum;
    const Pair P = t_.toScreen(n.n_coords);
    const Pair C = t_.toScreen(centroid);
    const double radius = static_cast<double>(neuron_radius);

    const Pair trunk = C - P;
    std::optional<Pair> trunk_start;
    if (has_direction(trunk)) trunk_start = P + (radius * v_unit(trunk));
    branches_.clear();
    for (const Target& b : targets_) {
      const Pair v = t_.toScreen(b.position) - C;
      // A centroid on the target's centre leaves the branch no direction to
      // run in; its end dot then marks the centroid, under the target's disc.
      FanBranch branch{has_direction(v), C, 2.0 * i_exitation(b.impulse),
                       std::holds_alternative<InhibitoryImp>(b.impulse)};
      if (branch.has_line) branch.end = C + ((v_length(v) - radius) * v_unit(v));
      branches_.push_back(branch);
    }
    scene_.add_fan(colour, trunk_start, C, branches_);
  }

  void neuron(std::optional<Color> override, std::int32_t extra, const Neuron& n) {
    const Color colour = override ? *override : neuro_color(n);
    scene_.add_disc(colour, static_cast<double>(2 * neuron_radius + extra),
                    t_.toScreen(n.n_coords));
  }

  void label(Point2D p, std::size_t index) {
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, index);
    scene_.add_label(t_.toScreen(p), std::string(digits, res.ptr));
  }

 private:
  struct Target {
    Impulse impulse;
    Point2D position;
  };
  Scene& scene_;
  AreaTrans t_;
  const NeuronMap<Neuron>& map_;
  std::vector<Target> targets_;
  std::vector<FanBranch> branches_;
};

}  // namespace

Color neuro_color(const Neuron& n) {
  const double e = n.n_exitation.get();
  const double s = sum_inhibitors(n);
  const double k = (e - calm) / (threshold - calm);
  return Color{k, s / (threshold - calm), 1.0 - k, 0.8};
}

NetScene scene_of_network(const NeuralNet& net, const SceneInputs& in,
                          const cairo_font_options_t* font_options, const LabelFont* font) {
  NetScene p{Scene(font_options, font, in.width, in.height), 0};
  PictureReader read(p.scene, area_trans_of_size(in.width, in.height), net.nn_map);
  for (auto [key, n] : net.nn_map) read.fan(fan_color, n);

  p.before_fired = p.scene.size();
  for (std::int32_t key : in.fired) {
    if (const Neuron* n = net.nn_map.find(key)) read.fan(fired_color, *n);
  }

  if (in.selected) {
    if (const Neuron* n = net.nn_map.find(*in.selected)) {
      read.neuron(selection_color, border_width, *n);
    }
  }
  if (in.link_source) {
    if (const Neuron* n = net.nn_map.find(*in.link_source)) {
      read.neuron(link_source_color, border_width, *n);
    }
  }

  for (auto [key, n] : net.nn_map) read.neuron(std::nullopt, 0, n);

  std::size_t index = 0;
  for (auto [key, n] : net.nn_map) read.label(n.n_coords, index++);
  return p;
}

}  // namespace raz
