// The picture of the network, drawn afresh on every expose of the drawing
// area: synapse fans, the fans of neurons that fired since the last redraw in
// red, the selection and link-source rings, the neuron discs and labels.
//
// In: the editor's cells (read once per redraw), the fired log (taken and
// emptied), the area's window and size.  Out: pixels on the window; nothing
// of the network changes.  Fails with a user error carrying cairo's status
// text when an element's context ends in a status other than success.
//
// Every element (a fan, a disc, a label) is drawn on a fresh cairo context of
// its own.  A key that the network lacks (fired, selected, a link source, a
// synapse target) is left out of the picture, and a line whose direction has
// length zero is left out instead of handing cairo not-a-number coordinates.
//
// A redraw first reads everything the picture needs on the GUI thread into a
// Scene (drawing/scene.hpp): positions in pixels, colours, weights, the fired
// keys, the labels.  Then the workers of the editor's RedrawWorkers draw the
// scene in bands (drawing/bands.hpp), touching no cell, GTK or GDK, and the
// handler returns only once all of them are done, so nothing else runs on
// the GUI thread meanwhile.  The pixels are those of drawing every element
// in one piece, failures included: the window shows the elements before the
// failing one and what the failing one drew before its context failed.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "drawing/bands.hpp"
#include "drawing/cairo_handles.hpp"
#include "drawing/net_scene.hpp"
#include "drawing/scene.hpp"
#include "editor/editor.hpp"

namespace raz {

// What the redraws keep from one to the next, made once at start-up: the
// workers that draw the picture's bands, and the labels' font, made ready on
// the GUI thread for the font options the window has.
class RedrawWorkers {
 public:
  // bands: how many bands a picture is drawn in at once (the GUI thread
  // draws one of them); 1 draws the whole picture on the GUI thread.
  explicit RedrawWorkers(unsigned bands) : pool_(bands) {}
  BandPool& pool() { return pool_; }
  // The font for these options, made now if the last one was made for
  // other options.
  const LabelFont& label_font(const cairo_font_options_t* options);

 private:
  BandPool pool_;
  std::optional<LabelFont> font_;
};

// Workers for this machine: one band per core.
std::shared_ptr<RedrawWorkers> make_redraw_workers();

// Runs draw on cr, then reads cr's status and destroys cr, also when draw
// fails; a status other than success fails with the user error whose
// description is cairo's text for that status.
void draw_in_context(ContextPtr cr, const std::function<void(cairo_t*)>& draw);

// Where the elements of a redraw go.  Window: every element's context is
// made on the area's window, one after the other.  Buffer: the elements are
// drawn by the state's workers onto a client-side image the size of the
// area, which starts as a copy of what the window shows and is painted onto
// the window once at the end (the labels take the window's font options).
// The pictures agree but for rounding, as the X server rasterises and
// composites the window's drawing itself: a level or two inside shapes, a
// few more on antialiased edges.  Far fewer requests reach the X server.
enum class CanvasTarget { Window, Buffer };

// One whole redraw onto the given target; true.
gboolean draw_canvas(const EditorState& state, const std::function<FiredLog()>& takeFired,
                     GtkWidget* area, CanvasTarget target);

// The drawing area can be seen: it is drawable and viewable, neither it nor
// its toplevel is reported fully obscured by other windows, and its
// toplevel is neither iconified nor
// withdrawn (an unmapped toplevel stays viewable to GDK, which only marks it
// iconified).
bool area_can_be_seen(GtkWidget* area);

// The visibility-notify handler of sim_area and of its toplevel: notes
// whether the widget's window is fully obscured, for area_can_be_seen (GDK
// tells the area itself only where its window is native).  Uncovering it
// makes the X server expose what shows again, which redraws it.  False:
// other handlers run too.
gboolean note_visibility(GtkWidget* widget, GdkEventVisibility* event);

// The expose handler of sim_area: draw_canvas onto the buffer while the area
// can be seen; nothing at all, not even taking the fired log, while it
// cannot.  Always true.
gboolean updateCanvas(const EditorState& state, const std::function<FiredLog()>& takeFired,
                      GtkWidget* area);

}  // namespace raz
