#include "drawing/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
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
// The widest and highest image surface cairo makes.
constexpr int kLargestImage = 32767;

// cairo holds device coordinates in 24.8 fixed point, which wraps beyond
// 2^23 pixels; a coordinate at the edge already crashes its stroker.  Its
// rasteriser also works with sums and differences of coordinates, which may
// double them: every point of a shape as cairo gets it, its half width
// included, stays within 2^21 pixels, a quarter of the limit.  The largest
// image cairo makes, 32767 pixels a side, lies far inside.
constexpr double kRange = 2097152.0;
// A label's text runs right of its origin and about a line above and below:
// far less than this.
constexpr double kLabelRoom = 1024.0;
// How far outside the image a shape that stands in for a larger one may
// differ from it: beyond every antialiased pixel of the image's edge.
constexpr double kImageMargin = 4.0;
// How far the polygon that stands in for a dot's edge near the image may
// lie inside the true circle.
constexpr double kArcTolerance = 0.01;
constexpr std::size_t kMostArcSegments = 1024;
// How far beyond the image an element drawn in bands may reach, measured on
// what cairo gets.  cairo rasterises lines whose ends lie farther out
// differently under a band's clip than on the whole image: in the
// differential of random scenes, a line from about 370,000 pixels out
// changed up to 112 levels of thousands of pixels, while ends up to 350,000
// pixels out changed no more than the lines inside the image (see
// ARCHITECTURE.md).  An element reaching farther out than this is drawn
// alone on the whole image.  Lines are cut to kLineReach beyond the image
// the scene is made for, so this takes a stroked dot or a label far out, or
// a line of a scene made for a larger image than the one it is drawn on.
constexpr double kFarReach = 65536.0;

bool finite(Pair p) { return std::isfinite(p.first) && std::isfinite(p.second); }

// The point and a half width around it lie within the range.
bool within_range(Pair p, double half) {
  return finite(p) && std::abs(p.first) + half <= kRange && std::abs(p.second) + half <= kRange;
}

// cairo 1.16 also loses lines, drawing nothing of them or only a part, when
// their extents across and down multiply to about 2^34 square pixels (a
// diagonal line 140,000 pixels each way, one 2^20 pixels across and 65,536
// down).  A line is handed to cairo as it is while both its ends lie within
// this distance of the image: at most 65,535 pixels each way even at the
// largest image, a product of 2^32.  Beyond, only its part within that box
// is drawn; the part the image shows is the same.
constexpr double kLineReach = 16384.0;

// A box in pixels, edges included, within which lines are handed to cairo.
struct LineBox {
  double left;
  double top;
  double right;
  double bottom;
  bool holds(Pair p) const {
    return p.first >= left && p.first <= right && p.second >= top && p.second <= bottom;
  }
};

// The part of the line from p1 to p2 within the box (Liang and Barsky);
// none when it misses the box or its ends are not finite.  Worked at half
// scale, so that p2 - p1 cannot overflow.
std::optional<std::pair<Pair, Pair>> clip_line(Pair p1, Pair p2, LineBox box) {
  if (!finite(p1) || !finite(p2)) return std::nullopt;
  const Pair a = 0.5 * p1;
  const Pair d = 0.5 * p2 - a;
  double enter = 0.0;
  double leave = 1.0;
  // Each side of the box: the line runs inside where q - p t >= 0.
  const double p[4] = {-d.first, d.first, -d.second, d.second};
  const double q[4] = {a.first - 0.5 * box.left, 0.5 * box.right - a.first,
                       a.second - 0.5 * box.top, 0.5 * box.bottom - a.second};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return std::nullopt;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0.0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
  }
  if (enter > leave) return std::nullopt;
  return std::pair{2.0 * (a + enter * d), 2.0 * (a + leave * d)};
}

std::optional<RowExtent> rows_of(const std::optional<Scene::Box>& b) {
  if (!b) return std::nullopt;
  return RowExtent{b->top, b->bottom};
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

// The pixels that lines through the given points, of widths up to the
// widest, may change; none when that cannot be bounded, or when a point lies
// so far out, in either direction, that its coordinates might wrap.
class Scene::Reach {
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
  bool empty() const { return top_ > bottom_ && finite_; }
  std::optional<Box> box() const {
    if (!finite_ || top_ > bottom_) return std::nullopt;
    // cairo strokes a negative width as 0.
    const double half = std::max(widest_, 0.0) / 2.0 + kMarginRows;
    const double left = left_ - half;
    const double right = right_ + half;
    const double top = top_ - half;
    const double bottom = bottom_ + half;
    if (left < -kSafeRow || right > kSafeRow) return std::nullopt;
    if (top < -kSafeRow || bottom > kSafeRow) return std::nullopt;
    return Box{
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

Scene::Dot Scene::dot_within_range(Pair centre, double width) {
  Dot dot{Dot::Kind::None, centre, width, 0, 0};
  if (!finite(centre) || std::isnan(width)) return dot;
  // cairo strokes a negative width as 0.
  const double r = std::max(width, 0.0) / 2.0;
  if (within_range(centre, r)) {
    dot.kind = Dot::Kind::Stroke;
    return dot;
  }
  // Beyond the range the dot is compared with the circle around the image
  // and its margin: centre b, radius rho.
  const double w = std::max(width_, 0);
  const double h = std::max(height_, 0);
  const Pair b{w / 2.0, h / 2.0};
  const double rho = std::hypot(w / 2.0 + kImageMargin, h / 2.0 + kImageMargin);
  const Pair to_b = b - centre;
  const double d = std::hypot(to_b.first, to_b.second);
  // How far the dot's edge lies from b, outward; a dot and a distance both
  // without bound leave it undecided.
  const double s = d - r;
  if (std::isnan(s) || s >= rho) return dot;
  if (s <= -rho) {
    dot.kind = Dot::Kind::Fill;
    return dot;
  }
  // The dot's edge crosses the circle around the image.  Polygon: the arc of
  // the dot's edge inside that circle, then, outside it, around through the
  // dot's side at twice its radius, back to the arc's start.  Worked in the
  // frame of u, the unit from the dot's centre toward b, and v across it;
  // a point at angle beta on the edge lies at (-s - 2 r sin^2(beta / 2),
  // r sin beta) from b.  The arc's half angle alpha puts its ends on the
  // circle around the image.
  const Pair u = (1.0 / d) * to_b;
  const Pair v{-u.second, u.first};
  const double q = (rho * rho - s * s) / (4.0 * d) / r;
  const double alpha = 2.0 * std::asin(std::sqrt(std::min(q, 1.0)));
  const double step = 4.0 * std::asin(std::sqrt(std::min(kArcTolerance / (2.0 * r), 1.0)));
  const std::size_t segments = static_cast<std::size_t>(
      std::clamp(std::ceil(2.0 * alpha / step), 1.0, static_cast<double>(kMostArcSegments)));
  auto at = [&](double x, double y) { return b + ((x * u) + (y * v)); };
  dot.kind = Dot::Kind::Polygon;
  dot.first = points_.size();
  double first_x = 0.0;
  double first_y = 0.0;
  double last_x = 0.0;
  double last_y = 0.0;
  for (std::size_t j = 0; j <= segments; ++j) {
    const double beta =
        -alpha + 2.0 * alpha * static_cast<double>(j) / static_cast<double>(segments);
    const double half_sin = std::sin(beta / 2.0);
    const double x = -s - 2.0 * r * half_sin * half_sin;
    const double y = r * std::sin(beta);
    if (j == 0) first_x = x, first_y = y;
    last_x = x, last_y = y;
    points_.push_back(at(x, y));
  }
  // From the arc's last end around to its first, through the angle pi (the
  // direction of the dot's centre), in steps of at most pi / 8, so that
  // every step stays outside the circle around the image.
  const double from = std::atan2(last_y, last_x);
  double to = std::atan2(first_y, first_x);
  while (to <= from) to += 2.0 * std::numbers::pi;
  const int turns = static_cast<int>(std::ceil((to - from) / (std::numbers::pi / 8.0)));
  for (int k = 0; k <= turns; ++k) {
    const double angle = from + (to - from) * k / turns;
    points_.push_back(at(2.0 * rho * std::cos(angle), 2.0 * rho * std::sin(angle)));
  }
  dot.count = points_.size() - dot.first;
  return dot;
}

void Scene::reach_dot(Reach& reach, const Dot& dot) const {
  switch (dot.kind) {
    case Dot::Kind::Stroke:
      reach.add_point(dot.centre);
      // cairo strokes a negative width, -infinity too, as 0.
      reach.add_width(std::max(dot.width, 0.0));
      return;
    case Dot::Kind::Fill:
      reach.add_point({0.0, 0.0});
      reach.add_point({static_cast<double>(width_), static_cast<double>(height_)});
      return;
    case Dot::Kind::Polygon:
      for (std::size_t k = 0; k < dot.count; ++k) reach.add_point(points_[dot.first + k]);
      return;
    case Dot::Kind::None:
      return;
  }
}

void Scene::add_dot_work(const Dot& dot) {
  switch (dot.kind) {
    case Dot::Kind::Stroke:
      add_line_work(dot.centre, dot.centre, dot.width);
      return;
    case Dot::Kind::Fill:
    case Dot::Kind::Polygon: {
      // At most the whole image, over every row.
      const double w = std::max(width_, 0);
      const double h = std::max(height_, 0);
      work_.push_back({0.0, h, w * h, elements_.size() - 1});
      return;
    }
    case Dot::Kind::None:
      return;
  }
}

void Scene::add_fan(Color colour, std::optional<Pair> trunk_start, Pair centroid,
                    std::span<const FanBranch> branches) {
  const double trunk_width = static_cast<double>(2 * synapse_width);
  const double branch_width = static_cast<double>(synapse_width);
  // A line near the image as it is; otherwise its part near the image, or
  // none.
  const LineBox near{-kLineReach, -kLineReach, std::max(width_, 0) + kLineReach,
                     std::max(height_, 0) + kLineReach};
  auto line = [&near](Pair from, Pair to) -> std::optional<Segment> {
    if (near.holds(from) && near.holds(to)) return Segment{from, to};
    const auto part = clip_line(from, to, near);
    if (!part) return std::nullopt;
    return Segment{part->first, part->second};
  };
  Fan fan{colour, std::nullopt, branches_.size(), branches.size()};
  Reach reach;
  reach.add_width(trunk_width);
  if (within_range(centroid, trunk_width / 2.0)) reach.add_point(centroid);
  if (trunk_start) {
    fan.trunk = line(*trunk_start, centroid);
    if (fan.trunk) {
      reach.add_point(fan.trunk->from);
      reach.add_point(fan.trunk->to);
    }
  }
  for (const FanBranch& b : branches) {
    Branch branch{std::nullopt, b.dot_width, b.inhibitory, dot_within_range(b.end, b.dot_width)};
    if (b.has_line) branch.line = line(centroid, b.end);
    if (branch.line) {
      reach.add_point(branch.line->from);
      reach.add_point(branch.line->to);
    }
    reach_dot(reach, branch.dot);
    branches_.push_back(branch);
  }
  // A fan of which nothing is left draws nothing: on row 0.
  add_element(fan, reach.empty() ? std::optional<Box>(Box{0, 0, 0, 0}) : reach.box(),
              kContextWork + kCallWork * static_cast<double>(2 * branches.size() + 1));
  // Work is spread only for what the bands draw: an element without extent
  // is drawn alone.
  if (!extents_.back()) return;
  if (fan.trunk) add_line_work(fan.trunk->from, fan.trunk->to, trunk_width);
  for (std::size_t k = 0; k < fan.branch_count; ++k) {
    const Branch& b = branches_[fan.first_branch + k];
    if (b.line) add_line_work(b.line->from, b.line->to, branch_width);
    add_dot_work(b.dot);
  }
}

void Scene::add_disc(Color colour, double width, Pair centre) {
  const Disc disc{colour, width, dot_within_range(centre, width)};
  Reach reach;
  reach_dot(reach, disc.dot);
  add_element(disc, reach.empty() ? std::optional<Box>(Box{0, 0, 0, 0}) : reach.box(),
              kContextWork + kCallWork);
  if (extents_.back()) add_dot_work(disc.dot);
}

void Scene::add_label(Pair origin, std::string text) {
  const bool shown = within_range(origin, kLabelRoom);
  std::optional<Box> box;
  if (!shown) {
    box = Box{0, 0, 0, 0};
  } else if (const std::optional<LabelFont::InkRows> ink =
                 font_ ? font_->ink_rows() : std::nullopt) {
    // The text runs right of the origin, a few pixels a digit: far inside
    // the room the bound on coordinates leaves.
    Reach reach;
    reach.add_point({origin.first, origin.second + ink->top});
    reach.add_point({origin.first, origin.second + ink->bottom});
    box = reach.box();
  }
  add_element(Label{origin, std::move(text), shown}, box, kContextWork + 2.0 * kCallWork);
  if (box && shown) {
    work_.push_back({static_cast<double>(box->top), static_cast<double>(box->bottom), kLabelWork,
                     elements_.size() - 1});
  }
}

bool Scene::stroke_meets(const BandRows* rows, Pair p1, Pair p2, double w) {
  if (!rows) return true;
  Reach reach;
  reach.add_point(p1);
  reach.add_point(p2);
  reach.add_width(w);
  const std::optional<Box> b = reach.box();
  return !b || rows->meets(RowExtent{b->top, b->bottom});
}

void Scene::draw_dot(cairo_t* cr, const Dot& dot, const BandRows* rows) const {
  switch (dot.kind) {
    case Dot::Kind::Stroke:
      // cairo strokes a negative width as 0.
      if (stroke_meets(rows, dot.centre, dot.centre, std::max(dot.width, 0.0))) {
        draw_line(cr, dot.centre, dot.centre);
      }
      return;
    case Dot::Kind::Fill:
      cairo_paint(cr);
      return;
    case Dot::Kind::Polygon:
      // Rare, and near the image: always made.
      cairo_new_path(cr);
      for (std::size_t k = 0; k < dot.count; ++k) {
        const Pair p = points_[dot.first + k];
        cairo_line_to(cr, p.first, p.second);
      }
      cairo_close_path(cr);
      cairo_fill(cr);
      return;
    case Dot::Kind::None:
      return;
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
    if (f->trunk && stroke_meets(rows, f->trunk->from, f->trunk->to, 2.0 * synapse_width)) {
      draw_line(cr, f->trunk->from, f->trunk->to);
    }
    for (std::size_t k = 0; k < f->branch_count; ++k) {
      const Branch& b = branches_[f->first_branch + k];
      set_source(cr, f->colour);
      cairo_set_line_width(cr, static_cast<double>(synapse_width));
      if (b.line && stroke_meets(rows, b.line->from, b.line->to, synapse_width)) {
        draw_line(cr, b.line->from, b.line->to);
      }
      cairo_set_line_width(cr, b.dot_width);
      if (b.inhibitory) set_source(cr, inhibitory_dot_color);
      draw_dot(cr, b.dot, rows);
    }
    return;
  }
  if (const Disc* d = std::get_if<Disc>(&e)) {
    set_source(cr, d->colour);
    cairo_set_line_width(cr, d->width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    draw_dot(cr, d->dot, rows);
    return;
  }
  const Label& l = std::get<Label>(e);
  if (!l.shown) return;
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
