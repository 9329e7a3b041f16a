#include "drawing/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace raz {
namespace {

// What antialiasing, cairo's pen polygons and glyph positions rounded to
// whole pixels may add beyond a shape's exact outline, with room to spare.
constexpr double kMarginRows = 3.0;
// cairo holds device coordinates in 24.8 fixed point, which wraps beyond
// 2^23 pixels, and makes of a coordinate that is not finite what it will: an
// element with numbers beyond this bound has no extent and is never banded.
constexpr double kSafeRow = 4194304.0;
// How far beyond the image an element drawn in bands may reach.  cairo
// rasterises lines whose ends lie farther out differently under a band's
// clip than on the whole image: in the differential of random scenes, a
// line from about 370,000 pixels out changed up to 112 levels of thousands
// of pixels, while ends up to 350,000 pixels out changed no more than the
// lines inside the image (see ARCHITECTURE.md).  An element reaching
// farther out than this is drawn alone on the whole image.
constexpr double kFarReach = 65536.0;

// The rows that lines through the given points, of widths up to the widest,
// may change; none when that cannot be bounded, or when a point lies so far
// out, in either direction, that its coordinates might wrap.
class Reach {
 public:
  void add_point(Pair p) {
    finite_ = finite_ && std::isfinite(p.first) && std::isfinite(p.second);
    left_ = std::min(left_, p.first);
    right_ = std::max(right_, p.first);
    top_ = std::min(top_, p.second);
    bottom_ = std::max(bottom_, p.second);
  }
  void add_width(double w) {
    finite_ = finite_ && std::isfinite(w);
    widest_ = std::max(widest_, w);
  }
  std::optional<Scene::Box> box() const {
    if (!finite_ || top_ > bottom_) return std::nullopt;
    // cairo strokes a negative width as 0.
    const double half = std::max(widest_, 0.0) / 2.0 + kMarginRows;
    const double left = left_ - half;
    const double right = right_ + half;
    const double top = top_ - half;
    const double bottom = bottom_ + half;
    if (left < -kSafeRow || right > kSafeRow) return std::nullopt;
    if (top < -kSafeRow || bottom > kSafeRow) return std::nullopt;
    return Scene::Box{
        static_cast<std::int64_t>(std::floor(left)), static_cast<std::int64_t>(std::floor(top)),
        static_cast<std::int64_t>(std::ceil(right)), static_cast<std::int64_t>(std::ceil(bottom))};
  }

 private:
  bool finite_ = true;
  double left_ = std::numeric_limits<double>::infinity();
  double right_ = -std::numeric_limits<double>::infinity();
  double top_ = std::numeric_limits<double>::infinity();
  double bottom_ = -std::numeric_limits<double>::infinity();
  double widest_ = 0.0;
};

std::optional<RowExtent> rows_of(const std::optional<Scene::Box>& b) {
  if (!b) return std::nullopt;
  return RowExtent{b->top, b->bottom};
}

// Whether the stroke of a line from p1 to p2 of width w may change any of
// the rows: always, when its rows cannot be bounded.
bool stroke_meets(const BandRows* rows, Pair p1, Pair p2, double w) {
  if (!rows) return true;
  Reach reach;
  reach.add_point(p1);
  reach.add_point(p2);
  reach.add_width(w);
  const std::optional<Scene::Box> b = reach.box();
  return !b || rows->meets(RowExtent{b->top, b->bottom});
}

void set_source(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// From p1 to p2; with p1 = p2 and round caps cairo paints a dot whose
// diameter is the line width.
void draw_line(cairo_t* cr, Pair p1, Pair p2) {
  cairo_move_to(cr, p1.first, p1.second);
  cairo_line_to(cr, p2.first, p2.second);
  cairo_stroke(cr);
}

constexpr const char* kDigits = "0123456789";

// Estimated work, in pixels of area: of a context, and of a cairo call that
// draws, in every band that draws the element, however little of it falls
// there; of a label's outlines, on its rows.
constexpr double kContextWork = 40.0;
constexpr double kCallWork = 20.0;
constexpr double kLabelWork = 300.0;
// About a millisecond of drawing on one core.
constexpr double kWorthBands = 40000.0;

}  // namespace

LabelFont::LabelFont(const cairo_font_options_t* options)
    : options_(options ? cairo_font_options_copy(options) : nullptr) {
  // An image surface, as the bands are: it gives the same scaled font.
  const SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
  const ContextPtr cr(cairo_create(surface.get()));
  if (options_) cairo_set_font_options(cr.get(), options_.get());
  cairo_text_extents_t ext;
  cairo_text_extents(cr.get(), kDigits, &ext);
  // The outlines too, here rather than in the first worker that needs them.
  cairo_text_path(cr.get(), kDigits);
  if (cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS) {
    font_.reset(cairo_scaled_font_reference(cairo_get_scaled_font(cr.get())));
    ink_ = InkRows{ext.y_bearing, ext.y_bearing + ext.height};
  }
}

bool LabelFont::made_for(const cairo_font_options_t* options) const {
  if (!options || !options_) return !options && !options_;
  return cairo_font_options_equal(options_.get(), options);
}

Scene::Scene(const cairo_font_options_t* font_options, const LabelFont* font)
    : font_options_(font_options), font_(font) {}

void Scene::add_line_work(Pair from, Pair to, double width) {
  const double w = std::max(width, 0.0);
  const double dx = to.first - from.first;
  const double dy = to.second - from.second;
  work_.push_back({std::min(from.second, to.second) - w / 2.0,
                   std::max(from.second, to.second) + w / 2.0,
                   w * std::sqrt(dx * dx + dy * dy) + w * w, elements_.size() - 1});
}

void Scene::add_element(Element e, const std::optional<Box>& box, double work) {
  elements_.push_back(std::move(e));
  boxes_.push_back(box);
  extents_.push_back(rows_of(box));
  element_work_.push_back(work);
}

std::vector<std::optional<RowExtent>> Scene::extents_within(int width, int height) const {
  std::vector<std::optional<RowExtent>> extents(boxes_.size());
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const std::optional<Box>& b = boxes_[i];
    if (!b) continue;
    const double beyond =
        std::max({-static_cast<double>(b->left), -static_cast<double>(b->top),
                  static_cast<double>(b->right) - width, static_cast<double>(b->bottom) - height});
    if (beyond <= kFarReach) extents[i] = RowExtent{b->top, b->bottom};
  }
  return extents;
}

BandWork Scene::band_work(int height) const { return band_work(height, extents_); }

BandWork Scene::band_work(int height, std::span<const std::optional<RowExtent>> extents) const {
  if (extents.size() != elements_.size()) {
    throw std::invalid_argument("Scene::band_work: not one extent per element");
  }
  BandWork work{std::vector<double>(static_cast<std::size_t>(std::max(height, 0)), 0.0),
                element_work_, kWorthBands};
  std::vector<double>& rows = work.per_row;
  if (height <= 0) return work;
  // Each share spread by a running sum over its rows, cut to the image;
  // elements drawn alone add nothing.
  std::vector<double> steps(rows.size() + 1, 0.0);
  for (const Work& w : work_) {
    if (!extents[w.element]) continue;
    const double first = std::floor(w.top);
    const double last = std::floor(w.bottom);
    const double share = w.amount / (last - first + 1.0);
    const double from = std::max(first, 0.0);
    const double to = std::min(last, static_cast<double>(height - 1));
    if (from > to) continue;
    steps[static_cast<std::size_t>(from)] += share;
    steps[static_cast<std::size_t>(to) + 1] -= share;
  }
  double running = 0.0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    running += steps[r];
    rows[r] = std::max(running, 0.0);
  }
  return work;
}

void Scene::add_fan(Color colour, std::optional<Pair> trunk_start, Pair centroid,
                    std::span<const FanBranch> branches) {
  Reach reach;
  reach.add_width(static_cast<double>(2 * synapse_width));
  reach.add_point(centroid);
  if (trunk_start) reach.add_point(*trunk_start);
  for (const FanBranch& b : branches) {
    reach.add_point(b.end);
    reach.add_width(b.dot_width);
  }
  add_element(Fan{colour, trunk_start, centroid, branches_.size(), branches.size()}, reach.box(),
              kContextWork + kCallWork * static_cast<double>(2 * branches.size() + 1));
  branches_.insert(branches_.end(), branches.begin(), branches.end());
  // Work is spread only for what the bands draw: an element without extent
  // is drawn alone.
  if (!extents_.back()) return;
  if (trunk_start) add_line_work(*trunk_start, centroid, 2.0 * synapse_width);
  for (const FanBranch& b : branches) {
    if (b.has_line) add_line_work(centroid, b.end, synapse_width);
    add_line_work(b.end, b.end, b.dot_width);
  }
}

void Scene::add_disc(Color colour, double width, Pair centre) {
  Reach reach;
  reach.add_width(width);
  reach.add_point(centre);
  add_element(Disc{colour, width, centre}, reach.box(), kContextWork + kCallWork);
  if (extents_.back()) add_line_work(centre, centre, width);
}

void Scene::add_label(Pair origin, std::string text) {
  std::optional<Box> box;
  if (const std::optional<LabelFont::InkRows> ink = font_ ? font_->ink_rows() : std::nullopt) {
    // The text runs right of the origin, a few pixels a digit: far inside
    // the room the bound on coordinates leaves.
    Reach reach;
    reach.add_point({origin.first, origin.second + ink->top});
    reach.add_point({origin.first, origin.second + ink->bottom});
    box = reach.box();
  }
  add_element(Label{origin, std::move(text)}, box, kContextWork + 2.0 * kCallWork);
  if (box) {
    work_.push_back({static_cast<double>(box->top), static_cast<double>(box->bottom), kLabelWork,
                     elements_.size() - 1});
  }
}

void Scene::draw(cairo_t* cr, std::size_t i) const { draw_element(cr, i, nullptr); }

void Scene::draw(cairo_t* cr, std::size_t i, const BandRows& rows) const {
  draw_element(cr, i, &rows);
}

void Scene::draw_element(cairo_t* cr, std::size_t i, const BandRows* rows) const {
  if (i >= elements_.size()) throw std::out_of_range("Scene::draw: no such element");
  if (font_options_) cairo_set_font_options(cr, font_options_);
  const Element& e = elements_[i];
  if (const Fan* f = std::get_if<Fan>(&e)) {
    set_source(cr, f->colour);
    cairo_set_line_width(cr, static_cast<double>(2 * synapse_width));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // A stroke that misses the rows leaves nothing there: it is not made.
    if (f->trunk_start && stroke_meets(rows, *f->trunk_start, f->centroid, 2.0 * synapse_width)) {
      draw_line(cr, *f->trunk_start, f->centroid);
    }
    for (std::size_t k = 0; k < f->branch_count; ++k) {
      const FanBranch& b = branches_[f->first_branch + k];
      set_source(cr, f->colour);
      cairo_set_line_width(cr, static_cast<double>(synapse_width));
      if (b.has_line && stroke_meets(rows, f->centroid, b.end, synapse_width)) {
        draw_line(cr, f->centroid, b.end);
      }
      cairo_set_line_width(cr, b.dot_width);
      if (b.inhibitory) set_source(cr, inhibitory_dot_color);
      if (stroke_meets(rows, b.end, b.end, b.dot_width)) draw_line(cr, b.end, b.end);
    }
    return;
  }
  if (const Disc* d = std::get_if<Disc>(&e)) {
    set_source(cr, d->colour);
    cairo_set_line_width(cr, d->width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    draw_line(cr, d->centre, d->centre);
    return;
  }
  const Label& l = std::get<Label>(e);
  cairo_move_to(cr, l.origin.first, l.origin.second);
  set_source(cr, label_color);
  cairo_text_path(cr, l.text.c_str());
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 0.0);
  cairo_stroke(cr);
}

std::optional<ElementFailure> draw_scene(BandPool& pool, cairo_surface_t* image, const Scene& scene,
                                         const RestoreImage& restore) {
  if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) {
    throw std::invalid_argument("draw_scene: the image is not an image surface");
  }
  const int height = cairo_image_surface_get_height(image);
  const std::vector<std::optional<RowExtent>> extents =
      scene.extents_within(cairo_image_surface_get_width(image), height);
  return draw_in_bands(
      pool, image, extents,
      [&scene](cairo_t* cr, std::size_t i, const BandRows& rows) { scene.draw(cr, i, rows); },
      scene.band_work(height, extents), restore);
}

}  // namespace raz
