// Owning handles for cairo's objects: each is a std::unique_ptr whose deleter
// is cairo's destroy function for it, so a handle drops its reference once,
// when it goes (also when a failure unwinds past it); an empty handle drops
// nothing.  A function that takes a ContextPtr by value takes the context
// over.  Needs cairo only, no GTK or GLib.
#pragma once

#include <cairo.h>

#include <memory>

namespace raz {

// A drawing context (cairo_create, gdk_cairo_create).
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// A surface (cairo_image_surface_create ...).
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A set of font options (cairo_font_options_create, _copy).
struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, FontOptionsDeleter>;

// A scaled font (cairo_scaled_font_reference, _create).
struct ScaledFontDeleter {
  void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
};
using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, ScaledFontDeleter>;

}  // namespace raz
