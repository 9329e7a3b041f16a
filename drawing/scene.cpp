#include "drawing/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace raz {
namespace {

// What antialiasing, cairo's pen polygons and glyph positions rounded to
// whole pixels may add beyond a shape's exact outline, with room to spare.
constexpr double kMarginRows = 3.0;
// cairo holds device coordinates in 24.8 fixed point, which wraps beyond
// 2^23 pixels, and makes of a coordinate that is not finite one that does
// not survive the shift of a band: within this bound, shifted by any band's
// top, every coordinate stays what it is.
constexpr double kSafeRow = 4194304.0;
// The widest and highest image surface cairo makes.
constexpr int kLargestImage = 32767;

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
  std::optional<RowExtent> rows() const {
    if (!finite_ || top_ > bottom_) return std::nullopt;
    // cairo strokes a negative width as 0.
    const double half = std::max(widest_, 0.0) / 2.0 + kMarginRows;
    const double top = top_ - half;
    const double bottom = bottom_ + half;
    if (left_ - half < -kSafeRow || right_ + half > kSafeRow) return std::nullopt;
    if (top < -kSafeRow || bottom > kSafeRow) return std::nullopt;
    return RowExtent{static_cast<std::int64_t>(std::floor(top)),
                     static_cast<std::int64_t>(std::ceil(bottom))};
  }

 private:
  bool finite_ = true;
  double left_ = std::numeric_limits<double>::infinity();
  double right_ = -std::numeric_limits<double>::infinity();
  double top_ = std::numeric_limits<double>::infinity();
  double bottom_ = -std::numeric_limits<double>::infinity();
  double widest_ = 0.0;
};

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
    : Scene(font_options, font, kLargestImage, kLargestImage) {}

Scene::Scene(const cairo_font_options_t* font_options, const LabelFont* font, int width, int height)
    : font_options_(font_options), font_(font), width_(width), height_(height) {}

void Scene::add_line_work(Pair from, Pair to, double width) {
  const double w = std::max(width, 0.0);
  const double dx = to.first - from.first;
  const double dy = to.second - from.second;
  work_.push_back({std::min(from.second, to.second) - w / 2.0,
                   std::max(from.second, to.second) + w / 2.0,
                   w * std::sqrt(dx * dx + dy * dy) + w * w});
}

BandWork Scene::band_work(int height) const {
  BandWork work{std::vector<double>(static_cast<std::size_t>(std::max(height, 0)), 0.0),
                element_work_, kWorthBands};
  std::vector<double>& rows = work.per_row;
  if (height <= 0) return work;
  // Each share spread by a running sum over its rows, cut to the image.
  std::vector<double> steps(rows.size() + 1, 0.0);
  for (const Work& w : work_) {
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
  elements_.push_back(Fan{colour, trunk_start, centroid, branches_.size(), branches.size()});
  branches_.insert(branches_.end(), branches.begin(), branches.end());
  extents_.push_back(reach.rows());
  element_work_.push_back(kContextWork + kCallWork * static_cast<double>(2 * branches.size() + 1));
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
  elements_.push_back(Disc{colour, width, centre});
  extents_.push_back(reach.rows());
  element_work_.push_back(kContextWork + kCallWork);
  if (extents_.back()) add_line_work(centre, centre, width);
}

void Scene::add_label(Pair origin, std::string text) {
  std::optional<RowExtent> extent;
  if (const std::optional<LabelFont::InkRows> ink = font_ ? font_->ink_rows() : std::nullopt) {
    // The text runs right of the origin, a few pixels a digit: far inside
    // the room the bound on coordinates leaves.
    Reach reach;
    reach.add_point({origin.first, origin.second + ink->top});
    reach.add_point({origin.first, origin.second + ink->bottom});
    extent = reach.rows();
  }
  elements_.push_back(Label{origin, std::move(text)});
  extents_.push_back(extent);
  element_work_.push_back(kContextWork + 2.0 * kCallWork);
  if (extent) {
    work_.push_back(
        {static_cast<double>(extent->top), static_cast<double>(extent->bottom), kLabelWork});
  }
}

void Scene::draw(cairo_t* cr, std::size_t i) const {
  if (font_options_) cairo_set_font_options(cr, font_options_);
  const Element& e = elements_[i];
  if (const Fan* f = std::get_if<Fan>(&e)) {
    set_source(cr, f->colour);
    cairo_set_line_width(cr, static_cast<double>(2 * synapse_width));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (f->trunk_start) draw_line(cr, *f->trunk_start, f->centroid);
    for (std::size_t k = 0; k < f->branch_count; ++k) {
      const FanBranch& b = branches_[f->first_branch + k];
      set_source(cr, f->colour);
      cairo_set_line_width(cr, static_cast<double>(synapse_width));
      if (b.has_line) draw_line(cr, f->centroid, b.end);
      cairo_set_line_width(cr, b.dot_width);
      if (b.inhibitory) set_source(cr, inhibitory_dot_color);
      draw_line(cr, b.end, b.end);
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

std::optional<ElementFailure> draw_scene(BandPool& pool, cairo_surface_t* image,
                                         const Scene& scene) {
  return draw_in_bands(
      pool, image, scene.extents(), [&scene](cairo_t* cr, std::size_t i) { scene.draw(cr, i); },
      scene.band_work(cairo_image_surface_get_height(image)));
}

}  // namespace raz
