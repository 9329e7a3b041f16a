// The cairo calls each element of the picture has always been drawn with,
// written out: the reference the scene's drawing is compared with.
#pragma once

#include <cairo.h>

#include <optional>
#include <vector>

#include "drawing/scene.hpp"

namespace raz::test {

// Writes out, one cairo call after another, how a disc, a fan and a label are drawn, as plain
// functions on a caller's context. A disc is a zero-length stroke whose round caps make a filled
// circle, width across, centred on at.
inline void draw_disc_directly(cairo_t* cr, Color c, double width, Pair at) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, at.first, at.second);
  cairo_line_to(cr, at.first, at.second);
  cairo_stroke(cr);
}

inline void draw_fan_directly(cairo_t* cr, Color c, std::optional<Pair> trunk, Pair centroid,
                              const std::vector<FanBranch>& branches) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  cairo_set_line_width(cr, 10.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (trunk) {
    cairo_move_to(cr, trunk->first, trunk->second);
    cairo_line_to(cr, centroid.first, centroid.second);
    cairo_stroke(cr);
  }
  for (const FanBranch& b : branches) {
    // Set again for every branch, because an inhibitory dot below switches the source to blue, and
    // the next branch's line must not inherit it.
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_set_line_width(cr, 5.0);
    if (b.has_line) {
      cairo_move_to(cr, centroid.first, centroid.second);
      cairo_line_to(cr, b.end.first, b.end.second);
      cairo_stroke(cr);
    }
    // The end dot is drawn whether or not the branch has a line.
    cairo_set_line_width(cr, b.dot_width);
    if (b.inhibitory) cairo_set_source_rgba(cr, 0.0, 0.0, 0.8, 0.5);
    cairo_move_to(cr, b.end.first, b.end.second);
    cairo_line_to(cr, b.end.first, b.end.second);
    cairo_stroke(cr);
  }
}

inline void draw_label_directly(cairo_t* cr, Pair at, const char* text) {
  cairo_move_to(cr, at.first, at.second);
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
  cairo_text_path(cr, text);
  cairo_fill_preserve(cr);
  // The zero-width stroke clears the path that fill_preserve kept.
  cairo_set_line_width(cr, 0.0);
  cairo_stroke(cr);
}

}  // namespace raz::test
