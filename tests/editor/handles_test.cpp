// The owning handles: each releases its object exactly once, when it goes or
// is reset, and a handle that is moved from releases nothing.  Objects are
// watched through their finalisation (a weak reference, cairo user data),
// not through counts the handles could fake.
#include <gtest/gtest.h>

#include <utility>

#include "drawing/cairo_handles.hpp"
#include "editor/glib_handles.hpp"

namespace raz {
namespace {

// Counts the finalisations of the objects it watches.
struct Finalised {
  int count = 0;
  void watch(gpointer object) { g_object_weak_ref(G_OBJECT(object), &Finalised::note, this); }
  static void note(gpointer self, GObject*) { ++static_cast<Finalised*>(self)->count; }
};

TEST(ObjectRef, AdoptedReferenceIsReleasedOnceWhenTheHandleGoes) {
  Finalised gone;
  {
    ObjectRef<GObject> held(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    gone.watch(held.get());
    ObjectRef<GObject> moved = std::move(held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(moved->ref_count, 1u) << "adopting adds no reference";
    EXPECT_EQ(gone.count, 0);
  }
  EXPECT_EQ(gone.count, 1);
}

TEST(ObjectRef, ResetReleasesAtOnce) {
  Finalised gone;
  ObjectRef<GObject> held(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  gone.watch(held.get());
  held.reset();
  EXPECT_EQ(gone.count, 1);
  held.reset();
  EXPECT_EQ(gone.count, 1) << "an empty handle releases nothing";
}

TEST(ObjectRef, RefSinkTakesTheFloatingReferenceOrAddsOne) {
  struct Case {
    const char* what;
    GType type;
    guint count_held;     // references while the handle holds the object
    int finalised_after;  // finalisations once the handle has gone
  } cases[] = {
      // Like a new widget that is in no container yet.
      {"floating", G_TYPE_INITIALLY_UNOWNED, 1, 1},
      // Like a toplevel window, which GTK itself holds.
      {"not floating", G_TYPE_OBJECT, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GObject* object = G_OBJECT(g_object_new(c.type, nullptr));
    Finalised gone;
    gone.watch(object);
    {
      const ObjectRef<GObject> held = ref_sink(object);
      EXPECT_EQ(held.get(), object);
      EXPECT_FALSE(g_object_is_floating(object));
      EXPECT_EQ(object->ref_count, c.count_held);
    }
    EXPECT_EQ(gone.count, c.finalised_after);
    if (gone.count == 0) {
      EXPECT_EQ(object->ref_count, 1u);
      g_object_unref(object);
    }
  }
}

TEST(GListPtr, FreesTheCellsAndLeavesTheElements) {
  Finalised gone;
  ObjectRef<GObject> element(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  gone.watch(element.get());
  {
    const GListPtr list(g_list_prepend(g_list_prepend(nullptr, element.get()), element.get()));
    EXPECT_EQ(g_list_length(list.get()), 2u);
  }
  EXPECT_EQ(gone.count, 0);
  EXPECT_EQ(element->ref_count, 1u);
}

// Counts the finalisations of the cairo surfaces it watches.
struct SurfaceGone {
  int count = 0;
  void watch(cairo_surface_t* s) {
    static const cairo_user_data_key_t key{};
    ASSERT_EQ(cairo_surface_set_user_data(s, &key, this, &SurfaceGone::note), CAIRO_STATUS_SUCCESS);
  }
  static void note(void* self) { ++static_cast<SurfaceGone*>(self)->count; }
};

TEST(CairoHandles, ContextAndSurfaceAreDestroyedOnceEach) {
  SurfaceGone gone;
  {
    SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
    gone.watch(image.get());
    {
      const ContextPtr cr(cairo_create(image.get()));
      EXPECT_GT(cairo_surface_get_reference_count(image.get()), 1u) << "the context holds it";
      EXPECT_EQ(cairo_get_reference_count(cr.get()), 1u);
    }
    EXPECT_EQ(cairo_surface_get_reference_count(image.get()), 1u) << "the context let it go";
    const SurfacePtr moved = std::move(image);
    EXPECT_EQ(gone.count, 0);
  }
  EXPECT_EQ(gone.count, 1);
}

}  // namespace
}  // namespace raz
