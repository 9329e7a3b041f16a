// The differential of the banded drawing: random scenes drawn in 1 to 16
// bands against the same scene drawn in one piece, every byte compared.
//
// The scenes are networks as the editor draws them (fans from each neuron's
// rim through the centroid of its targets, end dots of random weights, the
// rings, the discs, the labels), on images of random, often odd sizes, with
// coordinates on or a few ulps beside cairo's 1/512 rounding ties, some
// neurons far outside the area (long lines, many of them shallow), stray
// discs and labels anywhere, and fans of lines across the whole image.
// Every other scene is made for its image's size, as the editor makes them
// (lines cut 16,384 pixels beyond it), the rest for the largest image.
//
// Run without arguments (as CTest does), it is a GoogleTest binary over a
// seeded set.  With --scenes=N [--seed=S] it draws N scenes and prints what
// differed: scenes, draws, bytes, rows, the largest difference of a byte
// and the nearest band edge to a differing row; --show also prints each
// differing draw and the elements that differ drawn alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "drawing/scene.hpp"
#include "image_support.hpp"

namespace raz {
namespace {

using test::Image;

// The kinds of scenes, each a share of the random set.
enum class Kind { Ordinary, NearTies, Far, Strays, Lines };
constexpr const char* kKindNames[] = {"ordinary", "near ties", "far", "strays", "lines"};
constexpr int kKinds = 5;

struct Params {
  int width;
  int height;
  Kind kind;
  bool font_options;
  // Made for the image's size, as the editor makes its scenes, rather than
  // for the largest image: lines are cut nearer the image.
  bool sized = false;
};

// Places on or a few ulps beside a 1/512 tie: 17 + 2^-9 + 2^-48 (one ulp
// above the tie) and the like.
double near_tie(std::mt19937_64& gen, double v) {
  std::uniform_int_distribution<int> odd(0, 255);
  std::uniform_int_distribution<int> ulps(-3, 3);
  double tie = std::floor(v) + (2 * odd(gen) + 1) / 512.0;
  for (int k = ulps(gen); k != 0; k += k < 0 ? 1 : -1) {
    tie = std::nextafter(tie, k < 0 ? -1e300 : 1e300);
  }
  return tie;
}

Pair unit(Pair v) { return (1.0 / v_length(v)) * v; }

// One random scene into scene, for an image of p's size.
void build_scene(Scene& scene, std::mt19937_64& gen, const Params& p) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double w = p.width;
  const double h = p.height;
  const int n = 2 + static_cast<int>(u(gen) * 40.0);
  std::vector<Pair> places;
  for (int k = 0; k < n; ++k) {
    // Inside the area less its margin, as the editor places neurons.
    Pair at{30.0 + u(gen) * std::max(w - 60.0, 1.0), 30.0 + u(gen) * std::max(h - 60.0, 1.0)};
    if (p.kind == Kind::NearTies) {
      // Near the top, where a band lower down would make y - top larger
      // than y.
      if (u(gen) < 0.5) at.second = u(gen) * std::min(h, 64.0);
      if (u(gen) < 0.8) at.second = near_tie(gen, at.second);
      if (u(gen) < 0.5) at.first = near_tie(gen, at.first);
    }
    if (p.kind == Kind::Far && u(gen) < 0.15) {
      // 20 to 5,000 area widths away, often nearly level with the area.
      const double distance = std::exp(std::log(20.0) + u(gen) * std::log(250.0)) * (w + h);
      const double angle =
          u(gen) < 0.6 ? (u(gen) - 0.5) * 0.02 + (u(gen) < 0.5 ? 0.0 : M_PI) : u(gen) * 2.0 * M_PI;
      at = {w / 2.0 + distance * std::cos(angle), h / 2.0 + distance * std::sin(angle)};
    }
    places.push_back(at);
  }
  std::uniform_int_distribution<int> pick(0, n - 1);
  std::uniform_int_distribution<int> synapses(0, 10);
  std::vector<std::vector<int>> targets(n);
  for (int k = 0; k < n; ++k) {
    for (int s = synapses(gen); s > 0; --s) targets[k].push_back(pick(gen));
  }
  const auto fan = [&](int k, Color colour) {
    if (targets[k].empty()) return;
    Pair sum = places[k];
    for (int t : targets[k]) sum = sum + places[t];
    const Pair P = places[k];
    const Pair C = (1.0 / static_cast<double>(targets[k].size() + 1)) * sum;
    std::optional<Pair> trunk;
    if (v_length(C - P) != 0.0) trunk = P + (25.0 * unit(C - P));
    std::vector<FanBranch> branches;
    for (int t : targets[k]) {
      const Pair v = places[t] - C;
      // Weights as a user may set them, a few of them negative.
      FanBranch b{v_length(v) != 0.0, C, 2.0 * (u(gen) * 25.0 - 5.0), u(gen) < 0.3};
      if (b.has_line) b.end = C + ((v_length(v) - 25.0) * unit(v));
      branches.push_back(b);
    }
    scene.add_fan(colour, trunk, C, branches);
  };
  for (int k = 0; k < n; ++k) fan(k, fan_color);
  for (int k = 0; k < n; ++k) {
    if (u(gen) < 0.1) fan(k, fired_color);
  }
  scene.add_disc(selection_color, 55.0, places[pick(gen)]);
  if (u(gen) < 0.5) scene.add_disc(link_source_color, 55.0, places[pick(gen)]);
  for (int k = 0; k < n; ++k) {
    scene.add_disc({u(gen) * 1.6 - 0.3, u(gen), u(gen) * 1.6 - 0.3, 0.8}, 50.0, places[k]);
  }
  for (int k = 0; k < n; ++k) scene.add_label(places[k], std::to_string(k));
  if (p.kind == Kind::Lines) {
    // Fans whose lines run anywhere across the image, as no network draws
    // them: long, steep and shallow.
    for (int k = 1 + static_cast<int>(u(gen) * 30.0); k > 0; --k) {
      const auto anywhere = [&]() { return Pair{u(gen) * w, u(gen) * h}; };
      const Pair centroid = anywhere();
      std::vector<FanBranch> branches;
      for (int b = static_cast<int>(u(gen) * 6.0); b > 0; --b) {
        branches.push_back({true, anywhere(), u(gen) * 30.0, u(gen) < 0.3});
      }
      scene.add_fan(fan_color, anywhere(), centroid, branches);
    }
  }
  if (p.kind == Kind::Strays || p.kind == Kind::NearTies) {
    for (int k = static_cast<int>(u(gen) * 20.0); k > 0; --k) {
      Pair at{u(gen) * (w + 200.0) - 100.0, u(gen) * (h + 200.0) - 100.0};
      if (p.kind == Kind::NearTies) at = {near_tie(gen, at.first), near_tie(gen, u(gen) * 64.0)};
      if (u(gen) < 0.5) {
        scene.add_disc({u(gen), u(gen), u(gen), u(gen)}, u(gen) * 200.0, at);
      } else {
        scene.add_label(at, std::to_string(static_cast<int>(u(gen) * 100000.0)));
      }
    }
  }
}

Params random_params(std::mt19937_64& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const auto side = [&]() {
    const double r = u(gen);
    if (r < 0.1) return 1 + static_cast<int>(u(gen) * 8.0);  // a few rows
    if (r < 0.3) return 600;
    return 20 + static_cast<int>(u(gen) * 700.0);
  };
  return {side(), side(), static_cast<Kind>(static_cast<int>(u(gen) * kKinds) % kKinds),
          u(gen) < 0.5};
}

// What differed, summed.
struct Figures {
  long scenes = 0;
  long draws = 0;
  long scenes_differing = 0;
  long draws_differing = 0;
  long bytes = 0;
  long rows = 0;
  int largest_level = 0;
  // Of every differing row, the distance to the nearest band edge.
  long farthest_from_edge = -1;

  void add(const Figures& f) {
    scenes += f.scenes;
    draws += f.draws;
    scenes_differing += f.scenes_differing;
    draws_differing += f.draws_differing;
    bytes += f.bytes;
    rows += f.rows;
    largest_level = std::max(largest_level, f.largest_level);
    farthest_from_edge = std::max(farthest_from_edge, f.farthest_from_edge);
  }

  std::string text() const {
    return std::to_string(scenes) + " scenes, " + std::to_string(draws) +
           " banded draws: " + std::to_string(scenes_differing) + " scenes and " +
           std::to_string(draws_differing) + " draws differ, " + std::to_string(bytes) +
           " bytes on " + std::to_string(rows) + " rows, largest difference " +
           std::to_string(largest_level) + " levels, farthest differing row " +
           std::to_string(farthest_from_edge) + " rows from a band edge";
  }
};

// The pools, one per band count, made as they are asked for.
BandPool& pool_of(unsigned bands) {
  static std::map<unsigned, std::unique_ptr<BandPool>> pools;
  std::unique_ptr<BandPool>& p = pools[bands];
  if (!p) p = std::make_unique<BandPool>(bands);
  return *p;
}

// With --show: every differing draw is printed, with the elements that
// differ when drawn alone.
bool show_differences = false;

// Prints the draw and each element that, drawn alone in these bands, gives
// other bytes than alone in one piece: its rows and the rows that differ.
void show(const Scene& scene, const Params& p, unsigned count,
          const std::vector<std::int64_t>& tops,
          const std::vector<std::optional<RowExtent>>& extents, const BandWork& work,
          std::uint32_t seed) {
  std::printf("%s, %d x %d, %u bands at", kKindNames[static_cast<int>(p.kind)], p.width, p.height,
              count);
  for (std::int64_t t : tops) std::printf(" %lld", static_cast<long long>(t));
  std::printf("\n");
  BandPool& pool = pool_of(count);
  for (std::size_t i = 0; i < scene.size(); ++i) {
    if (!extents[i]) continue;
    Image one(p.width, p.height, seed);
    Image banded(p.width, p.height, seed);
    scene.draw(ContextPtr(cairo_create(one.surface())).get(), i);
    const std::optional<RowExtent> e[] = {extents[i]};
    BandWork w{work.per_row, {}, 0.0};
    draw_in_bands(
        pool, banded.surface(), e,
        [&](cairo_t* cr, std::size_t, const BandRows& rows) { scene.draw(cr, i, rows); }, w);
    const std::size_t stride = one.stride();
    std::string rows;
    for (int y = 0; y < p.height; ++y) {
      for (std::size_t x = 0; x < stride; ++x) {
        const std::size_t at = y * stride + x;
        if (one.data()[at] == banded.data()[at]) continue;
        rows += " " + std::to_string(y) + ":" + std::to_string(x / 4) + "(" +
                std::to_string(int{one.data()[at]} - int{banded.data()[at]}) + ")";
        break;
      }
    }
    if (!rows.empty()) {
      std::printf("  element %zu, rows %lld to %lld, differs at row:column(difference)%s\n", i,
                  static_cast<long long>(extents[i]->top),
                  static_cast<long long>(extents[i]->bottom), rows.c_str());
    }
  }
}

// One scene, drawn in one piece and in each band count.
Figures run_scene(std::mt19937_64& gen, const Params& p, const std::vector<unsigned>& counts) {
  const FontOptionsPtr options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  const cairo_font_options_t* o = p.font_options ? options.get() : nullptr;
  const LabelFont font(o);
  Scene scene = p.sized ? Scene(o, &font, p.width, p.height) : Scene(o, &font);
  build_scene(scene, gen, p);
  const auto seed = static_cast<std::uint32_t>(gen());

  Figures f;
  f.scenes = 1;
  Image one_piece(p.width, p.height, seed);
  const std::optional<ElementFailure> expected = test::draw_one_piece(
      one_piece.surface(), scene.size(), [&](cairo_t* cr, std::size_t i) { scene.draw(cr, i); });
  const std::vector<std::optional<RowExtent>> extents = scene.extents_within(p.width, p.height);
  BandWork work = scene.band_work(p.height, extents);
  work.worth_bands = 0.0;  // in bands however little the work
  for (unsigned count : counts) {
    BandPool& pool = pool_of(count);
    Image banded(p.width, p.height, seed);
    const std::optional<ElementFailure> got = draw_in_bands(
        pool, banded.surface(), extents,
        [&](cairo_t* cr, std::size_t i, const BandRows& rows) { scene.draw(cr, i, rows); }, work);
    EXPECT_EQ(test::failure_text(got), test::failure_text(expected));
    ++f.draws;
    const std::vector<std::int64_t> tops =
        band_tops(p.height, std::min(count, static_cast<unsigned>(p.height)), extents, work);
    const unsigned char* a = one_piece.data();
    const unsigned char* b = banded.data();
    const std::size_t stride = one_piece.stride();
    bool differs = false;
    for (int y = 0; y < p.height; ++y) {
      if (std::memcmp(a + y * stride, b + y * stride, stride) == 0) continue;
      int row_bytes = 0;
      for (std::size_t x = 0; x < stride; ++x) {
        const std::size_t at = y * stride + x;
        if (a[at] == b[at]) continue;
        ++row_bytes;
        f.largest_level = std::max(f.largest_level, std::abs(int{a[at]} - int{b[at]}));
      }
      if (row_bytes == 0) continue;
      differs = true;
      f.bytes += row_bytes;
      ++f.rows;
      long nearest = p.height;
      for (std::size_t k = 1; k < tops.size(); ++k) {
        nearest = std::min(nearest, std::labs(static_cast<long>(y - tops[k])));
      }
      f.farthest_from_edge = std::max(f.farthest_from_edge, nearest);
    }
    f.draws_differing += differs;
    if (differs && show_differences) {
      show(scene, p, count, tops, extents, work, seed);
    }
    f.scenes_differing = f.scenes_differing || differs;
  }
  return f;
}

// count scenes from the seed, each drawn in draws_each random band counts
// from 1 to 16; the figures per kind of scene.
std::vector<Figures> run(std::uint64_t seed, long count, int draws_each) {
  std::mt19937_64 gen(seed);
  std::vector<Figures> per_kind(kKinds);
  std::uniform_int_distribution<unsigned> bands(1, 16);
  for (long s = 0; s < count; ++s) {
    Params p = random_params(gen);
    p.sized = s % 2 == 1;
    std::vector<unsigned> counts;
    for (int d = 0; d < draws_each; ++d) counts.push_back(bands(gen));
    per_kind[static_cast<int>(p.kind)].add(run_scene(gen, p, counts));
  }
  return per_kind;
}

// Bands against one piece over a seeded set of every kind of scene.  cairo
// rasterises a few edges differently under a band's clip than in the open:
// over 48,000 random draws that changed 140 bytes in 48 draws, by at most 6
// levels (ARCHITECTURE.md).  This set gives none here; the bound leaves
// room for that rate, far below what a fault of the bands gives (moving the
// bands by a device offset changed 12,088 bytes of 300 such scenes).
TEST(Differential, BandsGiveThePictureInOnePieceOverASeededSet) {
  const std::vector<Figures> per_kind = run(16, 200, 4);
  Figures all;
  for (std::size_t k = 0; k < per_kind.size(); ++k) {
    SCOPED_TRACE(kKindNames[k]);
    all.add(per_kind[k]);
    EXPECT_GT(per_kind[k].scenes, 20) << "every kind of scene is drawn";
  }
  std::printf("%s\n", all.text().c_str());
  EXPECT_LE(all.draws_differing, 2) << all.text();
  EXPECT_LE(all.bytes, 32) << all.text();
  EXPECT_LE(all.largest_level, 8) << all.text();
}

}  // namespace
}  // namespace raz

int main(int argc, char** argv) {
  long scenes = 0;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--scenes=")) scenes = std::atol(a.c_str() + 9);
    if (a.starts_with("--seed=")) seed = std::strtoull(a.c_str() + 7, nullptr, 10);
    if (a == "--show") raz::show_differences = true;
  }
  if (scenes <= 0) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  }
  // The long run: eight band counts per scene.
  const std::vector<raz::Figures> per_kind = raz::run(seed, scenes, 8);
  raz::Figures all;
  for (std::size_t k = 0; k < per_kind.size(); ++k) {
    std::printf("%-9s %s\n", raz::kKindNames[k], per_kind[k].text().c_str());
    all.add(per_kind[k]);
  }
  std::printf("all       %s\n", all.text().c_str());
  return 0;
}
