// Owning handles for cairo's objects: each is a std::unique_ptr whose deleter
// is cairo's destroy function for it, so a handle drops its reference once,
// when it goes (also when a failure unwinds past it); an empty handle drops
// nothing.  A function that takes a ContextPtr by value takes the context
// over.  Needs cairo only, no GTK or GLib.
#pragma once

#include <cairo.h>

#include <memory>

namespace raz {

// Calls cairo's destroy function for the object (template argument: that
// function).
template <auto Destroy>
struct CairoDestroy {
  template <class T>
  void operator()(T* object) const {
    Destroy(object);
  }
};

// A drawing context (cairo_create, gdk_cairo_create).
using ContextPtr = std::unique_ptr<cairo_t, CairoDestroy<cairo_destroy>>;
// A surface (cairo_image_surface_create ...).
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDestroy<cairo_surface_destroy>>;
// A set of font options (cairo_font_options_create, _copy).
using FontOptionsPtr =
    std::unique_ptr<cairo_font_options_t, CairoDestroy<cairo_font_options_destroy>>;
// A scaled font (cairo_scaled_font_reference, _create).
using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, CairoDestroy<cairo_scaled_font_destroy>>;

}  // namespace raz
