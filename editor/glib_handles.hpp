// Owning handles for what GLib and GObject hand over to the caller: each is
// a std::unique_ptr whose deleter is the one release function that the C API
// names for it, so a handle releases its object once, when it goes (also when
// a failure unwinds past it); an empty handle releases nothing.
//
//   GCharPtr      a string (or block) to g_free
//   GListPtr      a list whose cells are g_list_free'd; the elements are
//                 not the list's and are not touched
//   ObjectRef<T>  one reference to a GObject (a GTK widget, a GladeXML, a
//                 pixbuf ...), released with g_object_unref
//
// ObjectRef<T>(p) adopts a reference the caller holds already: a function's
// result that it must unref, or a new object that is not floating.
// ref_sink(p) takes a reference of the handle's own: it sinks a new widget's
// floating reference, and adds one to an object that has none floating
// (object is never null).
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace raz {

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GListDeleter {
  void operator()(GList* l) const { g_list_free(l); }
};
using GListPtr = std::unique_ptr<GList, GListDeleter>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectRef = std::unique_ptr<T, ObjectUnref>;

template <class T>
ObjectRef<T> ref_sink(T* object) {
  return ObjectRef<T>(static_cast<T*>(g_object_ref_sink(object)));
}

}  // namespace raz
