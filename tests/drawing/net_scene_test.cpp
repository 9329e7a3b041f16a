// The scene of a network, built without any window: element by element in
// drawing order, with the cairo calls the picture has always been drawn
// with, every byte compared with those calls written out.
#include "drawing/net_scene.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "direct_calls.hpp"
#include "drawing/cairo_handles.hpp"

namespace raz {
namespace {

using test::draw_disc_directly;
using test::draw_fan_directly;
using test::draw_label_directly;

constexpr int kSide = 560;
const Color kResting{0.0, 0.0, 1.0, 0.8};

SurfacePtr grey(int side) {
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side));
  const ContextPtr cr(cairo_create(s.get()));
  cairo_set_source_rgb(cr.get(), 0.6, 0.6, 0.6);
  cairo_paint(cr.get());
  return s;
}

void on(cairo_surface_t* s, const std::function<void(cairo_t*)>& draw) {
  const ContextPtr cr(cairo_create(s));
  draw(cr.get());
  EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
}

std::size_t differing_bytes(cairo_surface_t* a, cairo_surface_t* b) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const std::size_t n = static_cast<std::size_t>(cairo_image_surface_get_stride(a)) *
                        cairo_image_surface_get_height(a);
  std::size_t d = 0;
  for (std::size_t i = 0; i < n; ++i) {
    d += cairo_image_surface_get_data(a)[i] != cairo_image_surface_get_data(b)[i];
  }
  return d;
}

void draw_scene_in_one_piece(cairo_surface_t* s, const Scene& scene) {
  for (std::size_t i = 0; i < scene.size(); ++i) on(s, [&](cairo_t* cr) { scene.draw(cr, i); });
}

TEST(NetScene, TheExampleIsDrawnElementByElementInOrderAsItAlwaysWas) {
  // Neuron 0 at (0.5, 0.2) with a synapse of 4.0 to neuron 1 at (0.5, 0.8)
  // on 560 x 560: trunk (280, 155) to (280, 280), branch to (280, 405), an
  // end dot 8 wide; fired twice; 0 selected, 1 the waiting link's source.
  NeuralNet net = nn_create_neuron(emptyNet(), {}, {0.5, 0.2});
  net = nn_create_neuron(net, {}, {0.5, 0.8});
  net = nn_add_link(net, ExitatorySyn, 0, 1);
  const std::vector<std::int32_t> fired{0, 0};
  const LabelFont font(nullptr);
  const NetScene p = scene_of_network(net, SceneInputs{fired, 0, 1, kSide, kSide}, nullptr, &font);
  EXPECT_EQ(p.before_fired, 1u);
  ASSERT_EQ(p.scene.size(), 1u + 2u + 2u + 2u + 2u);

  const SurfacePtr got = grey(kSide);
  draw_scene_in_one_piece(got.get(), p.scene);
  const SurfacePtr expected = grey(kSide);
  const std::vector<FanBranch> branch{{true, {280.0, 405.0}, 8.0, false}};
  for (Color c : {fan_color, fired_color, fired_color}) {
    on(expected.get(), [&](cairo_t* cr) {
      draw_fan_directly(cr, c, Pair{280.0, 155.0}, {280.0, 280.0}, branch);
    });
  }
  on(expected.get(), [](cairo_t* cr) {
    draw_disc_directly(cr, selection_color, 55.0, {280, 130});
  });
  on(expected.get(), [](cairo_t* cr) {
    draw_disc_directly(cr, link_source_color, 55.0, {280, 430});
  });
  on(expected.get(), [](cairo_t* cr) { draw_disc_directly(cr, kResting, 50.0, {280, 130}); });
  on(expected.get(), [](cairo_t* cr) { draw_disc_directly(cr, kResting, 50.0, {280, 430}); });
  on(expected.get(), [](cairo_t* cr) { draw_label_directly(cr, {280, 130}, "0"); });
  on(expected.get(), [](cairo_t* cr) { draw_label_directly(cr, {280, 430}, "1"); });
  EXPECT_EQ(differing_bytes(got.get(), expected.get()), 0u);
}

TEST(NetScene, KeysTheNetworkLacksAreLeftOutAndLabelsArePositions) {
  // Keys 0, 2 and 5; neuron 2 inhibits 0 and links to a missing key 9; the
  // fired log, the selection and the link source name keys that are gone.
  Neuron n0 = mkNeuronCells(-60.0, {}, 0, {}, {0.2, 0.2});
  Neuron n2 =
      mkNeuronCells(calm, {{3, 4.0}}, 0, {mkSynapse(InhibitorySyn, 0), mkExSynapse(9)}, {0.8, 0.2});
  Neuron n5 = mkNeuronCells(calm, {}, 0, {mkExSynapse(9)}, {0.5, 0.8});
  const NeuralNet net{NeuronMap<Neuron>::from_list({{0, n0}, {2, n2}, {5, n5}}), 6};
  const std::vector<std::int32_t> fired{7, 2, 8};
  const LabelFont font(nullptr);
  const NetScene p = scene_of_network(net, SceneInputs{fired, 4, 3, kSide, kSide}, nullptr, &font);
  // Fans of 2 and 5, the fired fan of 2, no ring, three discs and labels.
  EXPECT_EQ(p.before_fired, 2u);
  ASSERT_EQ(p.scene.size(), 2u + 1u + 3u + 3u);

  const SurfacePtr got = grey(kSide);
  draw_scene_in_one_piece(got.get(), p.scene);
  const SurfacePtr expected = grey(kSide);
  // Neuron 2 at (430, 130) and its target 0 at (130, 130): the centroid at
  // (280, 130), the trunk from 25 px left of 2, the branch to 25 px right of
  // 0 with an inhibitory dot 4 wide (twice the weight 2.0).  Neuron 5's only target is gone: no
  // trunk, no branch.
  const std::vector<FanBranch> to_0{{true, {155.0, 130.0}, 4.0, true}};
  on(expected.get(), [&](cairo_t* cr) {
    draw_fan_directly(cr, fan_color, Pair{405.0, 130.0}, {280.0, 130.0}, to_0);
  });
  on(expected.get(), [](cairo_t* cr) {
    draw_fan_directly(cr, fan_color, std::nullopt, {280, 430}, {});
  });
  on(expected.get(), [&](cairo_t* cr) {
    draw_fan_directly(cr, fired_color, Pair{405.0, 130.0}, {280.0, 130.0}, to_0);
  });
  on(expected.get(), [](cairo_t* cr) {
    draw_disc_directly(cr, {0.5, 0.0, 0.5, 0.8}, 50.0, {130, 130});
  });
  on(expected.get(), [](cairo_t* cr) {
    draw_disc_directly(cr, {0.0, 0.2, 1.0, 0.8}, 50.0, {430, 130});
  });
  on(expected.get(), [](cairo_t* cr) { draw_disc_directly(cr, kResting, 50.0, {280, 430}); });
  on(expected.get(), [](cairo_t* cr) { draw_label_directly(cr, {130, 130}, "0"); });
  on(expected.get(), [](cairo_t* cr) { draw_label_directly(cr, {430, 130}, "1"); });
  on(expected.get(), [](cairo_t* cr) { draw_label_directly(cr, {280, 430}, "2"); });
  EXPECT_EQ(differing_bytes(got.get(), expected.get()), 0u);
}

}  // namespace
}  // namespace raz
