// The network picture as plain data: what one redraw draws, element by
// element in drawing order, in pixel coordinates, with every colour, width
// and label text already worked out.  It is read from the editor's cells on
// the GUI thread and then drawn, in bands, by workers that see nothing else.
//
// Every element is drawn on a fresh context of its own with exactly the
// cairo calls the picture has always been drawn with:
//   fan    source colour, line width 2 * synapse_width, round caps and
//          joins; the trunk, if it has a direction; then per branch: source
//          colour, line width synapse_width, the branch line if it has a
//          direction, line width of the end dot, the inhibitory dot colour
//          for an inhibitory synapse, the end dot (a line of length zero);
//   disc   source colour, line width, round caps and joins, a line of
//          length zero at the centre;
//   label  move to the origin, opaque white, the text's path, fill keeping
//          the path, line width 0, stroke.
// Each element also knows the pixels it may change, as cairo gets it: its
// rows for the bands (see bands.hpp), and how far beyond the image it
// reaches, for drawing alone what reaches far; the labels' rows come from
// the font the labels are drawn in, made ready beforehand.
//
// cairo holds coordinates in 24.8 fixed point and crashes or draws wrong
// near its limits, so no element reaches it as it is beyond them: a dot or
// disc whose centre and half width reach past 2^21 pixels is drawn as a fill
// of the image when it covers it, as nothing when it misses it, and
// otherwise as the polygon of its part near the image; a line with an end
// more than 16384 pixels from the image is drawn as its part within that
// distance; a label that far out, or anything whose numbers are not finite,
// is not drawn.  Elements within those bounds get exactly the calls above.
//
// No GTK here: only cairo and the model's pixel pairs.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "drawing/bands.hpp"
#include "drawing/cairo_handles.hpp"
#include "model/point2d.hpp"

namespace raz {

inline constexpr int synapse_width = 5;

// (red, green, blue, alpha), nominally in [0, 1]; handed to cairo unclamped.
struct Color {
  double red;
  double green;
  double blue;
  double alpha;
};

inline constexpr Color fan_color{0.8, 0.8, 0.0, 0.5};
inline constexpr Color fired_color{1.0, 0.0, 0.0, 1.0};
inline constexpr Color inhibitory_dot_color{0.0, 0.0, 0.8, 0.5};
inline constexpr Color selection_color{0.0, 1.0, 0.0, 0.6};
inline constexpr Color link_source_color{1.0, 0.0, 1.0, 0.6};
inline constexpr Color label_color{1.0, 1.0, 1.0, 1.0};

// The font the labels are drawn in, for one set of font options: made on the
// thread that makes it (the GUI thread) and kept, so that the workers find
// its face, its scaled font and the digits' glyphs ready.  Knows how far the
// digits reach above and below their baseline.
class LabelFont {
 public:
  // options: merged into every label's context; null for cairo's defaults.
  explicit LabelFont(const cairo_font_options_t* options);

  // Made for these options (null: cairo's defaults).
  bool made_for(const cairo_font_options_t* options) const;

  // The rows of every digit's ink relative to the baseline (top < 0 above
  // it), or none when cairo could not make the font.
  struct InkRows {
    double top;
    double bottom;
  };
  std::optional<InkRows> ink_rows() const { return ink_; }

 private:
  FontOptionsPtr options_;
  ScaledFontPtr font_;
  std::optional<InkRows> ink_;
};

// One synapse of a fan.  end: where the branch ends and the end dot sits.
struct FanBranch {
  bool has_line;
  Pair end;
  double dot_width;
  bool inhibitory;
};

class Scene {
 public:
  // font_options: set on every element's context (null: none set).  font:
  // the labels' font, for their rows (null: labels are drawn alone, on the
  // whole image).  Both must outlive the scene.
  Scene(const cairo_font_options_t* font_options, const LabelFont* font);
  // For an image of width x height pixels (or smaller), which decides what
  // an element beyond cairo's range shows; without a size, the largest
  // image cairo makes.
  Scene(const cairo_font_options_t* font_options, const LabelFont* font, int width, int height);

  // trunk_start: none when the trunk has no direction.
  void add_fan(Color colour, std::optional<Pair> trunk_start, Pair centroid,
               std::span<const FanBranch> branches);
  void add_disc(Color colour, double width, Pair centre);
  void add_label(Pair origin, std::string text);

  // The pixels an element may change, edges included; columns as rows.
  struct Box {
    std::int64_t left;
    std::int64_t top;
    std::int64_t right;
    std::int64_t bottom;
  };

  std::size_t size() const { return elements_.size(); }
  // Per element, the rows it may change; none when its numbers cannot be
  // banded (not finite, or so far out that cairo's fixed-point coordinates
  // would not hold them).
  std::span<const std::optional<RowExtent>> extents() const { return extents_; }
  // The extents the bands of an image of this size use: also none for an
  // element that reaches far beyond the image (65,536 pixels), which is
  // drawn alone.
  std::vector<std::optional<RowExtent>> extents_within(int width, int height) const;
  // An estimate of the work of drawing the scene onto an image of this
  // height, for placing the bands' edges: per row, the area of every line,
  // dot and disc spread over the rows it covers, and of every label; per
  // element, its context and its calls.  Scenes of less than about a
  // millisecond's work are drawn in one piece.
  BandWork band_work(int height) const;
  // The same when the bands use these extents (one per element, else
  // std::invalid_argument): the elements without one add no work to rows.
  BandWork band_work(int height, std::span<const std::optional<RowExtent>> extents) const;

  // Element i's cairo calls on cr, a fresh context (i < size(), else
  // std::out_of_range).
  void draw(cairo_t* cr, std::size_t i) const;
  // The same within rows: a line or a stroked dot whose rows miss them is
  // left out (a dot drawn as a fill or a polygon is always drawn); what the
  // rows show is the same.
  void draw(cairo_t* cr, std::size_t i, const BandRows& rows) const;

 private:
  // A line as cairo gets it: within the range of its coordinates.
  struct Segment {
    Pair from;
    Pair to;
  };
  // A dot or disc as cairo gets it.  Stroke: a line of length zero at the
  // centre, of the given width, as it was asked for; Fill: it covers the
  // whole image, which is painted; Polygon: the part of it near the image,
  // points_[first], ... filled; None: it misses the image, or its numbers
  // are not finite.
  struct Dot {
    enum class Kind { Stroke, Fill, Polygon, None };
    Kind kind;
    Pair centre;
    double width;
    std::size_t first;
    std::size_t count;
  };
  struct Branch {
    std::optional<Segment> line;
    double dot_width;
    bool inhibitory;
    Dot dot;
  };
  struct Fan {
    Color colour;
    std::optional<Segment> trunk;
    std::size_t first_branch;
    std::size_t branch_count;
  };
  struct Disc {
    Color colour;
    double width;
    Dot dot;
  };
  struct Label {
    Pair origin;
    std::string text;
    // Its origin lies so far out that nothing of it can be seen.
    bool shown;
  };
  using Element = std::variant<Fan, Disc, Label>;
  // Work spread evenly over the rows from top to bottom, for an element.
  struct Work {
    double top;
    double bottom;
    double amount;
    std::size_t element;
  };
  class Reach;
  void add_element(Element e, const std::optional<Box>& box, double work);
  // For the element added last.
  void add_line_work(Pair from, Pair to, double width);
  void add_dot_work(const Dot& dot);
  Dot dot_within_range(Pair centre, double width);
  void reach_dot(Reach& reach, const Dot& dot) const;
  // rows: null for the whole element.
  void draw_element(cairo_t* cr, std::size_t i, const BandRows* rows) const;
  void draw_dot(cairo_t* cr, const Dot& dot, const BandRows* rows) const;
  // Whether the stroke of a line from p1 to p2 of width w may change any of
  // the rows: always when rows is null, or when its rows cannot be bounded.
  static bool stroke_meets(const BandRows* rows, Pair p1, Pair p2, double w);

  const cairo_font_options_t* font_options_;
  const LabelFont* font_;
  int width_;
  int height_;
  std::vector<Element> elements_;
  std::vector<Branch> branches_;
  std::vector<Pair> points_;
  std::vector<std::optional<Box>> boxes_;
  std::vector<std::optional<RowExtent>> extents_;
  std::vector<Work> work_;
  std::vector<double> element_work_;
};

// Draws the scene onto the image surface in the pool's bands, placed by the
// scene's estimate of work, with the extents for the image's size; the first
// element whose context fails, and restore after a failure, as
// draw_in_bands.
std::optional<ElementFailure> draw_scene(BandPool& pool, cairo_surface_t* image, const Scene& scene,
                                         const RestoreImage& restore = {});

}  // namespace raz
