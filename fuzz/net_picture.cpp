// Fuzz target from a network file's text to its picture.
//
// The input is a network text, optionally followed by a zero byte (which no
// network text holds) and the picture's settings, one byte or pair each:
//   width, height   little-endian, each modulo 1025 pixels (default 600,
//                   the program's own area);
//   bands           modulo 16, plus one (default 4);
//   selected        0: none; k: the (k - 1)-th neuron in key order, a key
//                   the network lacks past the last;
//   link source     the same;
//   fired           every further byte a fired key, the same way.
// A text the reader takes is thawed and its scene built for an area of that
// size, then drawn in one piece and in bands (as the program draws them)
// onto images of that size.
// Neither may crash or leave undefined behaviour, every element must have
// rows to be banded by (it is within cairo's range), and both drawings must
// end at the same first failing element, if any, with the same status.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "drawing/bands.hpp"
#include "drawing/cairo_handles.hpp"
#include "drawing/net_scene.hpp"
#include "drawing/scene.hpp"
#include "persistence/net_text.hpp"
#include "persistence/persist.hpp"

namespace {

[[noreturn]] void fail() { std::abort(); }

// The settings after the text, read a byte at a time; 0 once they run out.
class Settings {
 public:
  explicit Settings(std::string_view bytes) : bytes_(bytes) {}
  bool more() const { return at_ < bytes_.size(); }
  unsigned byte() { return more() ? static_cast<unsigned char>(bytes_[at_++]) : 0u; }
  int size(int otherwise) {
    if (!more()) return otherwise;
    const unsigned low = byte();
    return static_cast<int>((low | byte() << 8) % 1025u);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The key that the settings' byte b names among the network's keys.
std::optional<std::int32_t> key_of(unsigned b, const std::vector<std::int32_t>& keys) {
  if (b == 0) return std::nullopt;
  if (b - 1 < keys.size()) return keys[b - 1];
  // Past the last: a key the network lacks.
  return keys.empty() ? 0 : keys.back() == INT32_MAX ? keys.front() - 1 : keys.back() + 1;
}

// Workers are started once per band count.
raz::BandPool& pool_of(unsigned bands) {
  static std::map<unsigned, std::unique_ptr<raz::BandPool>> pools;
  std::unique_ptr<raz::BandPool>& p = pools[bands];
  if (!p) p = std::make_unique<raz::BandPool>(bands);
  return *p;
}

raz::SurfacePtr blank_image(int width, int height) {
  raz::SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  const raz::ContextPtr cr(cairo_create(image.get()));
  // The window's usual background.
  cairo_set_source_rgb(cr.get(), 0.93, 0.92, 0.91);
  cairo_paint(cr.get());
  return image;
}

bool same(const std::optional<raz::ElementFailure>& a,
          const std::optional<raz::ElementFailure>& b) {
  if (!a || !b) return !a && !b;
  return a->index == b->index && a->status == b->status;
}

// The labels' font: made, with fontconfig's lasting state, before the first
// input, whose leak check would count that state.
const raz::LabelFont* font = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  font = new raz::LabelFont(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\0');
  const raz::NetReadResult read = raz::read_net_text(input.substr(0, end));
  const auto* frozen = std::get_if<raz::FrozenNet>(&read);
  if (!frozen) return 0;
  const raz::NeuralNet net = raz::thaw(*frozen);
  std::vector<std::int32_t> keys;
  for (auto [key, n] : net.nn_map) keys.push_back(key);

  Settings settings(end == std::string_view::npos ? std::string_view() : input.substr(end + 1));
  const int width = settings.size(600);
  const int height = settings.size(600);
  const unsigned bands = settings.more() ? settings.byte() % 16 + 1 : 4;
  const std::optional<std::int32_t> selected = key_of(settings.byte(), keys);
  const std::optional<std::int32_t> link_source = key_of(settings.byte(), keys);
  std::vector<std::int32_t> fired;
  while (settings.more()) {
    if (const std::optional<std::int32_t> k = key_of(settings.byte(), keys)) fired.push_back(*k);
  }

  const raz::NetScene picture = raz::scene_of_network(
      net, raz::SceneInputs{fired, selected, link_source, width, height}, nullptr, font);
  const raz::Scene& scene = picture.scene;
  // Every element within cairo's range has rows the bands can go by: none
  // is left to be drawn alone.
  for (const std::optional<raz::RowExtent>& e : scene.extents()) {
    if (!e) fail();
  }
  const raz::DrawElement draw = [&scene](cairo_t* cr, std::size_t i) { scene.draw(cr, i); };

  const raz::SurfacePtr whole = blank_image(width, height);
  const std::optional<raz::ElementFailure> in_one_piece =
      raz::draw_in_bands(pool_of(1), whole.get(), scene.extents(), draw);

  // In bands as the program draws: the extents for the image's size (what
  // reaches far beyond it drawn alone), each band leaving out the strokes
  // that miss its rows; every picture in bands, however little work it is.
  const std::vector<std::optional<raz::RowExtent>> extents = scene.extents_within(width, height);
  raz::BandWork work = scene.band_work(height, extents);
  work.worth_bands = 0.0;
  const raz::DrawBandElement draw_band =
      [&scene](cairo_t* cr, std::size_t i, const raz::BandRows& rows) { scene.draw(cr, i, rows); };
  const raz::SurfacePtr banded = blank_image(width, height);
  const std::optional<raz::ElementFailure> in_bands =
      raz::draw_in_bands(pool_of(bands), banded.get(), extents, draw_band, work);
  if (!same(in_one_piece, in_bands)) fail();
  return 0;
}
