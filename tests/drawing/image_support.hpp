// Images for the drawing tests: a background that is not one colour, every
// byte compared, and the reference way of drawing elements, one context per
// element on the whole image, in order, up to the first failure.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "drawing/bands.hpp"
#include "drawing/cairo_handles.hpp"

namespace raz::test {

class Image {
 public:
  // RGB24, as the editor's copy of the window; every byte of the rows set
  // from a pattern of the seed.
  Image(int width, int height, std::uint32_t seed = 1)
      : s_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
    paint_pattern(s_.get(), seed);
  }

  // Sets every byte of an image surface's rows from the seed's pattern.
  static void paint_pattern(cairo_surface_t* s, std::uint32_t seed) {
    cairo_surface_flush(s);
    unsigned char* d = cairo_image_surface_get_data(s);
    const std::size_t n = static_cast<std::size_t>(cairo_image_surface_get_stride(s)) *
                          static_cast<std::size_t>(cairo_image_surface_get_height(s));
    std::uint32_t x = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < n; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      // Mostly light, like a window's background, with some texture.
      d[i] = static_cast<unsigned char>(160 + (x & 63));
    }
    cairo_surface_mark_dirty(s);
  }

  cairo_surface_t* surface() const { return s_.get(); }
  int height() const { return cairo_image_surface_get_height(s_.get()); }
  std::size_t stride() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(s_.get()));
  }
  std::size_t bytes() const { return stride() * static_cast<std::size_t>(height()); }
  const unsigned char* data() const {
    cairo_surface_flush(s_.get());
    return cairo_image_surface_get_data(s_.get());
  }

 private:
  SurfacePtr s_;
};

// How many bytes of two images of one size differ.
inline std::size_t differing_bytes(const Image& a, const Image& b) {
  std::size_t n = 0;
  const unsigned char* pa = a.data();
  const unsigned char* pb = b.data();
  for (std::size_t i = 0; i < a.bytes(); ++i) n += pa[i] != pb[i];
  return n;
}

// Every element on a context of its own on the whole image, in order, up to
// the first whose context fails: the picture the bands must give.
inline std::optional<ElementFailure> draw_one_piece(cairo_surface_t* image, std::size_t count,
                                                    const DrawElement& draw) {
  for (std::size_t i = 0; i < count; ++i) {
    const ContextPtr cr(cairo_create(image));
    draw(cr.get(), i);
    const cairo_status_t status = cairo_status(cr.get());
    if (status != CAIRO_STATUS_SUCCESS) return ElementFailure{i, status};
  }
  return std::nullopt;
}

inline std::string failure_text(const std::optional<ElementFailure>& f) {
  if (!f) return "none";
  return "element " + std::to_string(f->index) + ": " + cairo_status_to_string(f->status);
}

}  // namespace raz::test
