// Redraw speed of the network picture under a real X server (run it under
// tests/with-xvfb).
//
// Redraw/N         updateCanvas: every element on a fresh context of its own,
//                  drawn in one band per core onto a client-side copy of the
//                  window, painted once.
// RedrawOneBand/N  the same with the whole picture in one band, on the GUI
//                  thread alone.
// RedrawDirect/N   the same elements with every context made on the window.
// Reference/N      the same picture rendered with one context into a
//                  client-side image and painted onto the window once.
//
// N neurons with 10 synapses each.  Every redraw queues an expose of the
// area, runs it and waits until the X server has handled every request
// (XSync), so the times include getting the pixels to the server.  Every
// iteration is followed by an untimed one-band redraw and an untimed
// reference redraw of the same picture; the counters vs_one_band and
// vs_reference are the ratios of the sums, so a machine whose load drifts
// slows all alike.  Time is the timed redraws alone; CPU time covers the
// others as well.  At the end the ratios of the parallel redraw are printed
// against the goal.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "bench/bench_support.hpp"
#include "drawing/cairo_handles.hpp"
#include "editor/canvas.hpp"
#include "editor/glib_handles.hpp"
#include "editor/gtk_glue.hpp"
#include "editor/screen.hpp"
#include "editor/timers.hpp"

namespace raz {
namespace {

constexpr int kAreaSize = 600;
constexpr int kSynapsesEach = 10;

enum class Drawer { Canvas, OneBand, Direct, Reference };

struct Bench {
  FailureReporter reporter{"redraw_bench"};
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  EditorState state{newCBRef(emptyNet()), Cell<FiredLog>::make({}),
                    Cell<MouseMode>::make(SM_Select{}), newCBRef<Selection>(std::nullopt),
                    Cell<std::vector<WeightSetter>>::make({})};
  std::function<FiredLog()> takeFired = make_takeFired(state.firedLog);
  std::shared_ptr<RedrawWorkers> parallel = make_redraw_workers();
  std::shared_ptr<RedrawWorkers> one_band = std::make_shared<RedrawWorkers>(1);
  Drawer drawer = Drawer::Canvas;
  // Put back into the fired log before every redraw, so that every
  // iteration draws the same picture.
  FiredLog fired;
};

void pump() {
  gdk_display_sync(gdk_display_get_default());
  while (gtk_events_pending()) gtk_main_iteration();
}

// n neurons at random places, potentials and inhibitions, each with ten
// synapses to random neurons (every third one inhibitory); every 20th neuron
// in the fired log, neuron 0 selected, neuron 1 waiting as a link source.
void set_network(Bench& b, int n) {
  std::mt19937 gen(static_cast<std::mt19937::result_type>(n));
  std::uniform_real_distribution<double> place(0.0, 1.0);
  std::uniform_real_distribution<double> potential(-75.0, -45.0);
  std::uniform_real_distribution<double> inhibition(0.0, 8.0);
  std::uniform_int_distribution<std::int32_t> pick(0, n - 1);
  std::vector<std::pair<std::int32_t, Neuron>> items;
  std::vector<std::int32_t> fired;
  for (std::int32_t key = 0; key < n; ++key) {
    std::vector<Synapse> synapses;
    for (int s = 0; s < kSynapsesEach; ++s) {
      const std::int32_t target = pick(gen);
      synapses.push_back(s % 3 == 2 ? mkInhSynapse(target) : mkExSynapse(target));
    }
    const double e = potential(gen);
    InhibitionList inh{{50, inhibition(gen)}};
    const double x = place(gen);
    const double y = place(gen);
    items.push_back({key, mkNeuronCells(e, inh, 0, std::move(synapses), {x, y})});
    if (key % 20 == 0) fired.push_back(key);
  }
  b.state.netRef.v_ref.set(NeuralNet{NeuronMap<Neuron>::from_list(std::move(items)), n});
  b.state.selRef.v_ref.set(Selection{0});
  b.state.modeRef.set(SM_AddExLinkTarget{1});
  b.fired = FiredLog{fired};
}

// ---- the reference: one context, one image ----

void line(cairo_t* cr, Pair a, Pair z) {
  cairo_move_to(cr, a.first, a.second);
  cairo_line_to(cr, z.first, z.second);
  cairo_stroke(cr);
}

void fan(cairo_t* cr, const AreaTrans& t, const NeuralNet& net, const Neuron& n, Color c) {
  if (n.n_synapses.empty()) return;
  Point2D sum = n.n_coords;
  std::size_t m = 0;
  for (const Synapse& s : n.n_synapses) {
    if (const Neuron* to = net.nn_map.find(s.s_target)) {
      sum = sum + to->n_coords;
      ++m;
    }
  }
  const Pair P = t.toScreen(n.n_coords);
  const Pair C = t.toScreen((1.0 / static_cast<double>(m + 1)) * sum);
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  cairo_set_line_width(cr, 10.0);
  if (v_length(C - P) != 0.0) line(cr, P + (25.0 * v_unit(C - P)), C);
  for (const Synapse& s : n.n_synapses) {
    const Neuron* to = net.nn_map.find(s.s_target);
    if (!to) continue;
    const Impulse imp = s.s_weight.get();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_set_line_width(cr, 5.0);
    const Pair v = t.toScreen(to->n_coords) - C;
    Pair e = C;
    if (v_length(v) != 0.0) {
      e = C + ((v_length(v) - 25.0) * v_unit(v));
      line(cr, C, e);
    }
    cairo_set_line_width(cr, 2.0 * i_exitation(imp));
    if (std::holds_alternative<InhibitoryImp>(imp)) cairo_set_source_rgba(cr, 0.0, 0.0, 0.8, 0.5);
    line(cr, e, e);
  }
}

void disc(cairo_t* cr, const AreaTrans& t, const Neuron& n, Color c, double diameter) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  cairo_set_line_width(cr, diameter);
  const Pair P = t.toScreen(n.n_coords);
  line(cr, P, P);
}

void render_reference(Bench& b, GtkWidget* area) {
  const NeuralNet net = readCBRef(b.state.netRef);
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  const AreaTrans t = area_trans_of_size(a.width, a.height);
  const ContextPtr window_cr(gdk_cairo_create(area->window));
  const SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height));
  ContextPtr image_cr(cairo_create(image.get()));
  cairo_t* cr = image_cr.get();
  // The labels' outlines as a context on the window would hint them.
  const FontOptionsPtr options(cairo_font_options_create());
  cairo_surface_get_font_options(cairo_get_target(window_cr.get()), options.get());
  cairo_set_font_options(cr, options.get());
  const GdkColor bg = area->style->bg[GTK_STATE_NORMAL];
  cairo_set_source_rgb(cr, bg.red / 65535.0, bg.green / 65535.0, bg.blue / 65535.0);
  cairo_paint(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (auto [key, n] : net.nn_map) fan(cr, t, net, n, fan_color);
  for (const auto& step : b.takeFired()) {
    for (std::int32_t key : step) {
      if (const Neuron* n = net.nn_map.find(key)) fan(cr, t, net, *n, fired_color);
    }
  }
  if (const Selection sel = readCBRef(b.state.selRef)) {
    if (const Neuron* n = net.nn_map.find(*sel)) disc(cr, t, *n, selection_color, 55.0);
  }
  if (const auto* m = std::get_if<SM_AddExLinkTarget>(&b.state.modeRef.get())) {
    if (const Neuron* n = net.nn_map.find(m->source)) disc(cr, t, *n, link_source_color, 55.0);
  }
  for (auto [key, n] : net.nn_map) disc(cr, t, n, neuro_color(n), 50.0);
  std::size_t index = 0;
  for (auto [key, n] : net.nn_map) {
    char digits[24];
    *std::to_chars(digits, digits + sizeof digits - 1, index++).ptr = '\0';
    const Pair p = t.toScreen(n.n_coords);
    cairo_move_to(cr, p.first, p.second);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
    cairo_text_path(cr, digits);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.0);
    cairo_stroke(cr);
  }
  image_cr.reset();

  cairo_set_source_surface(window_cr.get(), image.get(), 0, 0);
  cairo_paint(window_cr.get());
}

// ---- the runs ----

void redraw(Bench& b) {
  b.state.firedLog.set(b.fired);
  gtk_widget_queue_draw(b.area);
  gdk_window_process_updates(b.area->window, TRUE);
  gdk_display_sync(gdk_display_get_default());
}

raz::ObjectRef<GdkPixbuf> picture(Bench& b, Drawer drawer) {
  b.drawer = drawer;
  redraw(b);
  return raz::ObjectRef<GdkPixbuf>(gdk_pixbuf_get_from_drawable(
      nullptr, b.area->window, gdk_drawable_get_colormap(b.area->window), 0, 0, 0, 0, kAreaSize,
      kAreaSize));
}

// How far two pictures of the same size are apart: the pixels that differ
// and the largest difference of one channel.
std::pair<long, int> compare(GdkPixbuf* a, GdkPixbuf* z) {
  long differ = 0;
  int largest = 0;
  const int stride = gdk_pixbuf_get_rowstride(a);
  const int channels = gdk_pixbuf_get_n_channels(a);
  const guchar* pa = gdk_pixbuf_get_pixels(a);
  const guchar* pz = gdk_pixbuf_get_pixels(z);
  for (int y = 0; y < gdk_pixbuf_get_height(a); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(a); ++x) {
      bool same = true;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(pa[y * stride + x * channels + c]) -
                               int(pz[y * stride + x * channels + c]));
        if (d > largest) largest = d;
        if (d) same = false;
      }
      if (!same) ++differ;
    }
  }
  return {differ, largest};
}

// "<what> <pixels> pixels differ (largest <difference>)".
std::string difference_text(const char* what, GdkPixbuf* a, GdkPixbuf* z) {
  const auto [differ, largest] = compare(a, z);
  return std::string(what) + " " + raz::bench::integer(differ) + " pixels differ (largest " +
         raz::bench::integer(long{largest}) + ")";
}

// Checks once per size that the drawers make one picture: the bands exactly
// that of one band.
void report_sameness(Bench& b, int n) {
  set_network(b, n);
  const auto canvas = picture(b, Drawer::Canvas);
  const auto one_band = picture(b, Drawer::OneBand);
  const auto direct = picture(b, Drawer::Direct);
  const auto reference = picture(b, Drawer::Reference);
  std::fputs(("pictures of " + raz::bench::integer(long{n}) +
              " neurons: " + difference_text("redraw vs one band", canvas.get(), one_band.get()) +
              ", " + difference_text("vs direct", canvas.get(), direct.get()) + ", " +
              difference_text("vs reference", canvas.get(), reference.get()) + "\n")
                 .c_str(),
             stdout);
}

// Seconds for one redraw by the drawer.
double timed_redraw(Bench& b, Drawer drawer) {
  b.drawer = drawer;
  const auto start = std::chrono::steady_clock::now();
  redraw(b);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The sums of the last run of a drawer at a size: its own redraws, the
// one-band and the reference redraws after them.
struct Sums {
  double own = 0.0;
  double one_band = 0.0;
  double reference = 0.0;
};

void run(benchmark::State& st, Bench& b, Drawer drawer, Sums& sums) {
  set_network(b, static_cast<int>(st.range(0)));
  for (Drawer d : {drawer, Drawer::OneBand, Drawer::Reference}) timed_redraw(b, d);
  sums = Sums{};
  for (auto _ : st) {
    const double t = timed_redraw(b, drawer);
    st.SetIterationTime(t);
    sums.own += t;
    sums.one_band += drawer == Drawer::OneBand ? t : timed_redraw(b, Drawer::OneBand);
    sums.reference += drawer == Drawer::Reference ? t : timed_redraw(b, Drawer::Reference);
  }
  if (drawer != Drawer::OneBand) st.counters["vs_one_band"] = sums.own / sums.one_band;
  if (drawer != Drawer::Reference) st.counters["vs_reference"] = sums.own / sums.reference;
}

// The parallel redraw's ratios at each size, against the goal.
void report_ratios(const std::map<int, Sums>& parallel) {
  for (const auto& [n, s] : parallel) {
    if (s.own <= 0.0) continue;
    std::fputs(("redraw of " + raz::bench::integer(long{n}) + " neurons x " +
                raz::bench::integer(long{kSynapsesEach}) + " synapses on " +
                raz::bench::integer(long{std::thread::hardware_concurrency()}) +
                " cores: parallel / one band = " + raz::bench::fixed(s.own / s.one_band, 3) +
                " (goal at most 0.25 on 8 cores), parallel / reference = " +
                raz::bench::fixed(s.own / s.reference, 3) +
                ", one band / reference = " + raz::bench::fixed(s.one_band / s.reference, 3) + "\n")
                   .c_str(),
               stdout);
  }
}

}  // namespace
}  // namespace raz

int main(int argc, char** argv) {
  using namespace raz;
  benchmark::Initialize(&argc, argv);
  // The library prints its numbers through the C locale: keep it "C".
  gtk_disable_setlocale();
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("redraw_bench needs a display (run it under tests/with-xvfb)\n", stderr);
    return 1;
  }
  static Bench b;
  b.reporter.set_gui_ready();
  b.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  b.area = gtk_drawing_area_new();
  gtk_widget_set_size_request(b.area, kAreaSize, kAreaSize);
  gtk_container_add(GTK_CONTAINER(b.window), b.area);
  connect_signal(b.reporter, b.area, "expose-event", [](GtkWidget* area, GdkEventExpose*) {
    switch (b.drawer) {
      case Drawer::Canvas:
        b.state.redraw = b.parallel;
        return updateCanvas(b.state, b.takeFired, area);
      case Drawer::OneBand:
        b.state.redraw = b.one_band;
        return draw_canvas(b.state, b.takeFired, area, CanvasTarget::Buffer);
      case Drawer::Direct:
        return draw_canvas(b.state, b.takeFired, area, CanvasTarget::Window);
      case Drawer::Reference:
        render_reference(b, area);
        return gboolean{TRUE};
    }
    return gboolean{TRUE};
  });
  gtk_widget_show_all(b.window);
  for (int i = 0; i < 1000; ++i) {
    pump();
    GtkAllocation a;
    gtk_widget_get_allocation(b.area, &a);
    if (gtk_widget_get_mapped(b.area) && a.width == kAreaSize && a.height == kAreaSize) break;
    g_usleep(2000);
  }

  for (int n : {100, 1000}) report_sameness(b, n);

  static std::map<std::pair<Drawer, int>, Sums> sums;
  for (auto [name, drawer] :
       {std::pair{"Redraw", Drawer::Canvas}, std::pair{"RedrawOneBand", Drawer::OneBand},
        std::pair{"RedrawDirect", Drawer::Direct}, std::pair{"Reference", Drawer::Reference}}) {
    benchmark::RegisterBenchmark(
        name,
        [drawer = drawer](benchmark::State& st) {
          run(st, b, drawer, sums[{drawer, static_cast<int>(st.range(0))}]);
        })
        ->Arg(100)
        ->Arg(1000)
        ->MinTime(1.0)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::map<int, Sums> parallel;
  for (const auto& [key, s] : sums) {
    if (key.first == Drawer::Canvas) parallel[key.second] = s;
  }
  report_ratios(parallel);
  return 0;
}
