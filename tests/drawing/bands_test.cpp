// The band pool and the banded drawing of any elements: every task once,
// tasks at once, each element in the bands its rows meet, and failures that
// leave the image as drawing in one piece does.
#include "drawing/bands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "drawing/cairo_handles.hpp"
#include "image_support.hpp"

namespace raz {
namespace {

using test::Image;

// Each case reuses one pool for 200 runs. Every index in [0, count) must run exactly once per run,
// including count 0, where nothing runs.
TEST(BandPool, RunsEveryTaskOnceAgainAndAgain) {
  struct Case {
    unsigned bands;
    unsigned count;
  } cases[] = {{1, 5}, {4, 0}, {4, 1}, {4, 4}, {4, 13}, {8, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bands) + " bands, " + std::to_string(c.count) + " tasks");
    BandPool pool(c.bands);
    EXPECT_EQ(pool.bands(), c.bands);
    for (int run = 0; run < 200; ++run) {
      std::vector<std::atomic<int>> ran(c.count);
      std::mutex m;
      std::set<std::thread::id> threads;
      pool.run(c.count, [&](unsigned i) {
        ran[i].fetch_add(1);
        std::lock_guard lock(m);
        threads.insert(std::this_thread::get_id());
      });
      for (unsigned i = 0; i < c.count; ++i) ASSERT_EQ(ran[i].load(), 1) << "task " << i;
      // The calling thread counts as a band. With one band, or with one task, only the caller may
      // run tasks, and with no tasks no thread does.
      if (c.bands == 1 || c.count == 1) {
        EXPECT_EQ(threads,
                  (c.count ? std::set{std::this_thread::get_id()} : std::set<std::thread::id>{}));
      }
      // Never more distinct threads than bands, the caller included.
      EXPECT_LE(threads.size(), std::size_t{c.bands});
    }
  }
}

TEST(BandPool, RunsTasksAtOnce) {
  // Each task waits for all to have started: only workers running side by
  // side get past it.  The deadline only keeps a broken pool from hanging.
  constexpr unsigned kBands = 4;
  BandPool pool(kBands);
  std::mutex m;
  std::condition_variable cv;
  unsigned started = 0;
  std::atomic<unsigned> met{0};
  pool.run(kBands, [&](unsigned) {
    std::unique_lock lock(m);
    ++started;
    cv.notify_all();
    // wait_for releases m while it waits, so the other tasks can count themselves in. It returns
    // false only at the deadline, which leaves met below kBands.
    if (cv.wait_for(lock, std::chrono::seconds(60), [&] { return started == kBands; })) {
      met.fetch_add(1);
    }
  });
  EXPECT_EQ(met.load(), kBands);
}

TEST(BandPool, ATaskThatThrowsReachesTheCallerAndTheNextRunWorks) {
  // Which task throws: the one on the calling thread, one on a worker, or
  // every one.
  enum class Thrower { Caller, Worker, All };
  struct Case {
    const char* what;
    unsigned bands;
    Thrower thrower;
  } cases[] = {
      {"on the calling thread", 4, Thrower::Caller},
      {"on a worker", 4, Thrower::Worker},
      {"every task", 4, Thrower::All},
      {"on the calling thread, eight bands", 8, Thrower::Caller},
      {"with one band", 1, Thrower::All},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BandPool pool(c.bands);
    const std::thread::id caller = std::this_thread::get_id();
    int runs_thrown = 0;
    // Each case alternates a run that may throw with a plain one, 100 times on the same pool, so a
    // throw must leave the pool usable.
    for (int run = 0; run < 100; ++run) {
      constexpr unsigned kTasks = 12;
      std::vector<std::atomic<int>> ran(kTasks);
      std::atomic<int> threw{0};
      bool caught = false;
      try {
        pool.run(kTasks, [&](unsigned i) {
          ran[i].fetch_add(1);
          // caller was read outside run, so on_caller tells the calling thread's tasks from the
          // workers'.
          const bool on_caller = std::this_thread::get_id() == caller;
          if (c.thrower == Thrower::All || (c.thrower == Thrower::Caller && on_caller) ||
              (c.thrower == Thrower::Worker && !on_caller)) {
            threw.fetch_add(1);
            throw std::runtime_error("task " + std::to_string(i));
          }
          // Long enough for the others to be under way.
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        });
      } catch (const std::runtime_error& e) {
        caught = std::string(e.what()).starts_with("task ");
      }
      // At most once rather than exactly once: after a throw, tasks not yet begun may be skipped,
      // but none may run twice.
      for (unsigned i = 0; i < kTasks; ++i) ASSERT_LE(ran[i].load(), 1) << "task " << i;
      // The calling thread, or the workers, may not have taken any task
      // before the others were done.
      EXPECT_EQ(caught, threw.load() > 0);
      runs_thrown += caught;
      if (c.thrower == Thrower::All) {
        ASSERT_TRUE(caught);
      }
      // The next run runs every task once.
      std::vector<std::atomic<int>> again(kTasks);
      // A plain run straight after a throwing one must run every task exactly once.
      pool.run(kTasks, [&](unsigned i) { again[i].fetch_add(1); });
      for (unsigned i = 0; i < kTasks; ++i) ASSERT_EQ(again[i].load(), 1) << "task " << i;
    }
    // With Caller or Worker, a run throws only when that side happens to take a task. So only more
    // than half of the 100 runs must throw.
    EXPECT_GT(runs_thrown, 50);
  }
}

TEST(BandPool, ARunWhileOneIsGoingOnIsRefused) {
  for (unsigned bands : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(bands) + " bands");
    BandPool pool(bands);
    std::atomic<int> refused{0};
    pool.run(bands, [&](unsigned) {
      try {
        // Calling run from inside a task, on the caller or on a worker, must throw
        // std::logic_error.
        pool.run(2, [](unsigned) {});
      } catch (const std::logic_error&) {
        refused.fetch_add(1);
      }
    });
    // Every one of the bands tasks was refused. The later run of 3 tasks shows that the refusal
    // left the pool working.
    EXPECT_EQ(refused.load(), static_cast<int>(bands));
    std::atomic<int> ran{0};
    pool.run(3, [&](unsigned) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 3);
  }
}

TEST(DrawInBands, EachElementIsDrawnInEveryBandItsRowsMeetAndOnceAtLeast) {
  // times is how often the element is drawn. With 600 rows in 8 bands of 75, {70, 80} crosses row
  // 75 and is drawn twice, while {10, 74} ends on row 74 and stays in the first band. An extent
  // wholly above or below the image is drawn once, in the nearest band, and one without an extent
  // is drawn once too.
  struct Case {
    const char* what;
    std::optional<RowExtent> extent;
    int times;
  };
  // With 5 rows and 8 bands the test expects one band per row, so {0, 4} is drawn 5 times; with a
  // single row there is one band.
  struct Layout {
    int height;
    unsigned bands;
    std::vector<Case> cases;
  } layouts[] = {
      {600,
       8,
       {
           {"inside the first band", RowExtent{0, 10}, 1},
           {"across the first edge", RowExtent{70, 80}, 2},
           {"ending on the last row of a band", RowExtent{10, 74}, 1},
           {"starting on the first row of a band", RowExtent{75, 80}, 1},
           {"the whole image", RowExtent{0, 599}, 8},
           {"far beyond both ends", RowExtent{-1000, 5000}, 8},
           {"above the image", RowExtent{-50, -10}, 1},
           {"below the image", RowExtent{700, 800}, 1},
           {"without an extent", std::nullopt, 1},
       }},
      {5, 8, {{"more bands than rows", RowExtent{0, 4}, 5}, {"one row", RowExtent{2, 2}, 1}}},
      {1, 8, {{"one row in all", RowExtent{-5, 5}, 1}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::to_string(l.height) + " rows, " + std::to_string(l.bands) + " bands");
    BandPool pool(l.bands);
    Image image(40, l.height);
    std::vector<std::optional<RowExtent>> extents;
    for (const Case& c : l.cases) extents.push_back(c.extent);
    std::vector<std::atomic<int>> times(extents.size());
    const auto failure = draw_in_bands(pool, image.surface(), extents,
                                       [&](cairo_t*, std::size_t i) { times[i].fetch_add(1); });
    // An empty optional from draw_in_bands means no element failed.
    EXPECT_FALSE(failure);
    for (std::size_t i = 0; i < l.cases.size(); ++i) {
      EXPECT_EQ(times[i].load(), l.cases[i].times) << l.cases[i].what;
    }
  }
}

TEST(DrawInBands, APictureOfLittleWorkIsDrawnInOnePieceOnTheCallingThread) {
  BandPool pool(8);
  Image image(40, 600);
  const std::vector<std::optional<RowExtent>> extents(10, RowExtent{0, 599});
  // The third field of BandWork is set against the total row work of 600 rows of 1.0. At 0, 599
  // and 600 the picture is drawn in 8 bands, each element once per band, since all of them cover
  // every row. At 601 it is drawn once, on the calling thread only.
  for (double worth : {0.0, 599.0, 600.0, 601.0}) {
    SCOPED_TRACE(worth);
    const BandWork work{std::vector<double>(600, 1.0), {}, worth};
    std::vector<std::atomic<int>> times(extents.size());
    std::mutex m;
    std::set<std::thread::id> threads;
    EXPECT_FALSE(draw_in_bands(
        pool, image.surface(), extents,
        [&](cairo_t*, std::size_t i) {
          times[i].fetch_add(1);
          std::lock_guard lock(m);
          threads.insert(std::this_thread::get_id());
        },
        work));
    const bool one_piece = worth > 600.0;
    for (const std::atomic<int>& t : times) EXPECT_EQ(t.load(), one_piece ? 1 : 8);
    if (one_piece) {
      EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
    }
  }
}

TEST(DrawInBands, BrokenPreconditionsThrowInEveryBuild) {
  BandPool pool(4);
  Image image(40, 100);
  const std::vector<std::optional<RowExtent>> extents(3, RowExtent{0, 99});
  const DrawElement nothing = [](cairo_t*, std::size_t) {};
  // A recording surface is not an image surface; it is refused just like a null surface or an
  // empty draw function.
  const SurfacePtr recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr));
  EXPECT_THROW(draw_in_bands(pool, recording.get(), extents, nothing), std::invalid_argument);
  EXPECT_THROW(draw_in_bands(pool, nullptr, extents, nothing), std::invalid_argument);
  EXPECT_THROW(draw_in_bands(pool, image.surface(), extents, DrawElement{}), std::invalid_argument);
  // per_row must have one entry per row, 100 here, and per_element one entry per extent, 3 here.
  // An extent with top greater than bottom is refused as well.
  EXPECT_THROW(
      draw_in_bands(pool, image.surface(), extents, nothing, {std::vector<double>(101, 1.0), {}}),
      std::invalid_argument);
  EXPECT_THROW(
      draw_in_bands(pool, image.surface(), extents, nothing, {{}, std::vector<double>(2, 1.0)}),
      std::invalid_argument);
  const std::vector<std::optional<RowExtent>> upward{RowExtent{50, 10}};
  EXPECT_THROW(draw_in_bands(pool, image.surface(), upward, nothing), std::invalid_argument);
}

TEST(DrawInBands, AnImageInAnErrorStateFailsAsInOnePiece) {
  BandPool pool(4);
  // Too large for cairo: an image surface in error, without memory.
  const SurfacePtr broken(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1 << 20, 1 << 20));
  ASSERT_NE(cairo_surface_status(broken.get()), CAIRO_STATUS_SUCCESS);
  const std::vector<std::optional<RowExtent>> extents(3, RowExtent{0, 99});
  const DrawElement paint = [](cairo_t* cr, std::size_t) { cairo_paint(cr); };
  // The one-piece drawing of the same elements is the reference: the banded call must report the
  // same failure text.
  const std::optional<ElementFailure> expected =
      test::draw_one_piece(broken.get(), extents.size(), paint);
  ASSERT_TRUE(expected);
  EXPECT_EQ(test::failure_text(draw_in_bands(pool, broken.get(), extents, paint)),
            test::failure_text(expected));
}

TEST(DrawInBands, ADrawThatThrowsReachesTheCallerAndThePoolGoesOn) {
  BandPool pool(4);
  Image image(40, 200);
  const std::vector<std::optional<RowExtent>> extents(20, RowExtent{0, 199});
  EXPECT_THROW(draw_in_bands(pool, image.surface(), extents,
                             [](cairo_t*, std::size_t i) {
                               if (i == 7) throw std::runtime_error("element 7");
                             }),
               std::runtime_error);
  // After the throw for element 7 the same pool draws again. 20 extents over all 200 rows in 4
  // bands give each element 4 draws.
  std::vector<std::atomic<int>> times(extents.size());
  EXPECT_FALSE(draw_in_bands(pool, image.surface(), extents,
                             [&](cairo_t*, std::size_t i) { times[i].fetch_add(1); }));
  for (const std::atomic<int>& t : times) EXPECT_EQ(t.load(), 4);
}

TEST(DrawInBands, EachBandKnowsItsRows) {
  BandPool pool(4);
  Image image(40, 100);
  const std::vector<std::optional<RowExtent>> extents{RowExtent{0, 99}, std::nullopt};
  std::mutex m;
  std::set<std::pair<std::int64_t, std::int64_t>> seen[2];
  EXPECT_FALSE(draw_in_bands(pool, image.surface(), extents,
                             [&](cairo_t*, std::size_t i, const BandRows& rows) {
                               EXPECT_EQ(rows.height, 100);
                               std::lock_guard lock(m);
                               seen[i].insert({rows.top, rows.bottom});
                             },
                             {std::vector<double>(100, 1.0), {}}));
  // 100 rows in 4 bands give 25 rows each.
  EXPECT_EQ(seen[0], (std::set<std::pair<std::int64_t, std::int64_t>>{
                         {0, 25}, {25, 50}, {50, 75}, {75, 100}}));
  EXPECT_EQ(seen[1], (std::set<std::pair<std::int64_t, std::int64_t>>{{0, 100}}))
      << "an element without an extent is drawn on the whole image";
}

TEST(BandRows, AShapeMeetsTheBandsItsRowsCoverAndOneBeyondTheImageMeetsTheNearest) {
  const BandRows first{0, 25, 100};
  const BandRows middle{25, 75, 100};
  const BandRows last{75, 100, 100};
  // A BandRows is {top, bottom, height} with bottom exclusive, while a RowExtent's rows are
  // inclusive. So {24, 25} meets the first and middle bands and {75, 75} only the last. Extents
  // wholly above or below the image meet the first or last band.
  struct Case {
    RowExtent e;
    bool first, middle, last;
  } cases[] = {
      {{0, 24}, true, false, false},    {{24, 25}, true, true, false},
      {{75, 75}, false, false, true},   {{-50, -10}, true, false, false},
      {{120, 130}, false, false, true}, {{-10, 200}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.e.top) + ".." + std::to_string(c.e.bottom));
    EXPECT_EQ(first.meets(c.e), c.first);
    EXPECT_EQ(middle.meets(c.e), c.middle);
    EXPECT_EQ(last.meets(c.e), c.last);
  }
}

// The work of the band of rows top, ..., bottom - 1, counted plainly.
double band_work(const BandWork& w, std::span<const std::optional<RowExtent>> extents, int height,
                 std::int64_t top, std::int64_t bottom) {
  // Rows are counted from top to bottom - 1; with no row work the loop stops at once.
  double sum = 0.0;
  for (std::int64_t r = top; r < bottom && !w.per_row.empty(); ++r) sum += w.per_row[r];
  for (std::size_t i = 0; i < w.per_element.size(); ++i) {
    // Clamping into [0, height - 1] counts an element above or below the image in the first or
    // last band, as meets does. Every extent must be present here, since it is dereferenced.
    const std::int64_t t = std::clamp<std::int64_t>(extents[i]->top, 0, height - 1);
    const std::int64_t b = std::clamp<std::int64_t>(extents[i]->bottom, 0, height - 1);
    if (t < bottom && b >= top) sum += w.per_element[i];
  }
  return sum;
}

double largest_band_work(const BandWork& w, std::span<const std::optional<RowExtent>> extents,
                         int height, const std::vector<std::int64_t>& tops) {
  double largest = 0.0;
  for (std::size_t b = 0; b < tops.size(); ++b) {
    // The last band runs down to height.
    const std::int64_t bottom = b + 1 < tops.size() ? tops[b + 1] : height;
    largest = std::max(largest, band_work(w, extents, height, tops[b], bottom));
  }
  return largest;
}

// The least largest work of count bands, tried every way.
double best_largest_band_work(const BandWork& w, std::span<const std::optional<RowExtent>> extents,
                              int height, unsigned count) {
  // best[k][r]: rows 0, ..., r - 1 in k bands.
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity marks splits that cannot be made, such as k bands over fewer than k rows.
  std::vector<std::vector<double>> best(count + 1, std::vector<double>(height + 1, inf));
  best[0][0] = 0.0;
  for (unsigned k = 1; k <= count; ++k) {
    for (int r = 1; r <= height; ++r) {
      // The k-th band is rows t, ..., r - 1, at least one row since t < r. The best split of the
      // rows before t into k - 1 bands is already known.
      for (int t = 0; t < r; ++t) {
        best[k][r] =
            std::min(best[k][r], std::max(best[k - 1][t], band_work(w, extents, height, t, r)));
      }
    }
  }
  // Every split is tried, so this makes about count times height squared calls of band_work; the
  // tests that use it keep heights to 148 rows.
  return best[count][height];
}

// An image without width has rows but no pixels: nothing to cut or copy.
TEST(DrawInBands, AnImageWithoutWidthIsDrawnInOnePiece) {
  BandPool pool(2);
  // Width 0 with 100 rows. The work of 100 rows with a third BandWork field of 0 would otherwise
  // call for bands, as in the 600-row test above.
  const SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 100));
  const std::vector<std::optional<RowExtent>> extents(3, RowExtent{0, 99});
  std::vector<int> times(extents.size(), 0);
  EXPECT_FALSE(draw_in_bands(
      pool, image.get(), extents,
      [&](cairo_t* cr, std::size_t i) {
        ++times[i];
        cairo_paint(cr);
      },
      BandWork{std::vector<double>(100, 1.0), {}, 0.0}));
  // Each element is drawn exactly once, as in one piece.
  EXPECT_EQ(times, std::vector<int>(extents.size(), 1));
}

TEST(BandTops, WithoutWorkBandsOfNearlyEqualHeight) {
  // Without work, rows are shared evenly and the leftover rows go to the later bands. 601 rows in
  // 8 bands give the last band 76 rows, and 599 rows in 3 bands give heights 199, 200 and 200.
  struct Case {
    int height;
    unsigned count;
    std::vector<std::int64_t> tops;
  } cases[] = {{600, 8, {0, 75, 150, 225, 300, 375, 450, 525}},
               {601, 8, {0, 75, 150, 225, 300, 375, 450, 525}},
               {599, 3, {0, 199, 399}},
               {5, 5, {0, 1, 2, 3, 4}},
               {1, 1, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " rows, " + std::to_string(c.count) + " bands");
    EXPECT_EQ(band_tops(c.height, c.count, {}, {}), c.tops);
    // Row work that is all zero splits the rows just as no work does.
    const BandWork idle{std::vector<double>(c.height, 0.0), {}};
    EXPECT_EQ(band_tops(c.height, c.count, {}, idle), c.tops);
  }
}

// Every height up to 300 and every count up to 16, each with 30 kinds of
// random work: exactly the bands asked for, each of at least one row.
TEST(BandTops, ExactlyTheBandsAskedForWhateverTheWork) {
  // A fixed seed gives the same work on every run.
  std::mt19937 gen(16);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  long cases = 0;
  for (int height = 1; height <= 300; ++height) {
    for (unsigned count = 1; count <= 16 && count <= static_cast<unsigned>(height); ++count) {
      for (int kind = 0; kind < 30; ++kind) {
        BandWork w;
        std::vector<std::optional<RowExtent>> extents;
        // Rows of work (some idle, some of huge or tiny amounts) or none.
        if (kind % 3 != 0) {
          const double idle = unit(gen);
          // Scales of 1e-300 and 1e300 make the row work tiny or huge next to the element work,
          // which stays under 100.
          const double scale = kind % 5 == 0 ? 1e-300 : (kind % 7 == 0 ? 1e300 : 1.0);
          for (int r = 0; r < height; ++r) {
            w.per_row.push_back(unit(gen) < idle ? 0.0 : scale * unit(gen) * 10.0);
          }
        }
        // A few elements, some beyond the image, some without an extent.
        const int elements = kind % 4 == 0 ? 0 : static_cast<int>(unit(gen) * 8.0);
        for (int e = 0; e < elements; ++e) {
          // Ends run from -10 to height + 9, so extents may reach past either edge of the image.
          const auto a = static_cast<std::int64_t>(unit(gen) * (height + 20)) - 10;
          const auto b = static_cast<std::int64_t>(unit(gen) * (height + 20)) - 10;
          extents.push_back(unit(gen) < 0.1
                                ? std::nullopt
                                : std::optional(RowExtent{std::min(a, b), std::max(a, b)}));
          w.per_element.push_back(unit(gen) < 0.2 ? 0.0 : unit(gen) * 100.0);
        }
        const std::vector<std::int64_t> tops = band_tops(height, count, extents, w);
        ++cases;
        ASSERT_EQ(tops.size(), count) << height << " rows, kind " << kind;
        ASSERT_EQ(tops.front(), 0);
        for (std::size_t b = 1; b < tops.size(); ++b) ASSERT_LT(tops[b - 1], tops[b]);
        ASSERT_LT(tops.back(), height);
      }
    }
  }
  // Heights 1 to 16 allow as many counts as rows, 136 in all, and heights 17 to 300 allow 16 each,
  // 4544 in all. 4680 pairs times 30 kinds gives 140400.
  EXPECT_EQ(cases, 140400);
}

TEST(BandTops, BrokenPreconditionsThrowInEveryBuild) {
  const std::vector<std::optional<RowExtent>> two{RowExtent{0, 5}, RowExtent{3, 9}};
  const std::vector<std::optional<RowExtent>> upward{RowExtent{0, 5}, RowExtent{9, 3}};
  // An empty per_row, as in the tests above, means no row work. Any other length that differs from
  // height is refused.
  struct Case {
    const char* what;
    int height;
    unsigned count;
    const std::vector<std::optional<RowExtent>>* extents;
    BandWork work;
  } cases[] = {
      {"no rows", 0, 1, &two, {}},
      {"no bands", 10, 0, &two, {}},
      {"more bands than rows", 10, 11, &two, {}},
      {"work for more rows than there are", 10, 2, &two, {std::vector<double>(11, 1.0), {}}},
      {"work for fewer rows", 10, 2, &two, {std::vector<double>(9, 1.0), {}}},
      {"work for more elements", 10, 2, &two, {{}, std::vector<double>(3, 1.0)}},
      {"an extent that runs upward", 10, 2, &upward, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(band_tops(c.height, c.count, *c.extents, c.work), std::invalid_argument);
  }
}

TEST(BandTops, BandsWhoseLargestWorkIsLeast) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> amount(0.0, 10.0);
  // Rows from -5 to 44 put some extents partly beyond the images, whose heights are at most 40
  // rows apart from the one-band cases.
  std::uniform_int_distribution<int> row(-5, 44);
  struct Case {
    const char* what;
    int height;
    unsigned count;
    bool rows;
    int elements;
    double idle_share;  // of rows without work
  } cases[] = {
      {"work on rows", 40, 4, true, 0, 0.0},
      {"work on few rows", 40, 5, true, 0, 0.8},
      {"work of elements", 40, 4, false, 30, 0.0},
      {"both", 40, 6, true, 25, 0.3},
      {"as many bands as rows", 8, 8, true, 5, 0.0},
      {"a row of work alone", 30, 4, true, 0, 0.97},
      {"one band", 28, 1, true, 10, 0.0},
      {"one band, taller", 148, 1, true, 20, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int trial = 0; trial < 20; ++trial) {
      BandWork w;
      std::vector<std::optional<RowExtent>> extents;
      if (c.rows) {
        for (int r = 0; r < c.height; ++r) {
          w.per_row.push_back(
              std::uniform_real_distribution<double>(0, 1)(gen) < c.idle_share ? 0.0 : amount(gen));
        }
      }
      for (int e = 0; e < c.elements; ++e) {
        const int a = row(gen);
        const int b = row(gen);
        extents.push_back(RowExtent{std::min(a, b), std::max(a, b)});
        w.per_element.push_back(amount(gen));
      }
      const std::vector<std::int64_t> tops = band_tops(c.height, c.count, extents, w);
      ASSERT_EQ(tops.size(), c.count);
      EXPECT_EQ(tops.front(), 0);
      for (std::size_t b = 1; b < tops.size(); ++b) ASSERT_LT(tops[b - 1], tops[b]);
      EXPECT_LT(tops.back(), c.height);
      // best_largest_band_work tries every split. band_tops must reach its least largest band work
      // within a relative 1e-5 and an absolute 1e-9, allowing for rounding.
      const double best = best_largest_band_work(w, extents, c.height, c.count);
      EXPECT_LE(largest_band_work(w, extents, c.height, tops), best * (1.0 + 1e-5) + 1e-9);
    }
  }
}

// One mark of a picture: a disc, and perhaps a failure of its context before
// or after it is drawn.
struct Mark {
  double x;
  double y;
  double diameter;
  // BeforeDrawing scales the context to zero before the stroke, so the disc is never drawn;
  // AfterDrawing does it after the stroke. Both leave CAIRO_STATUS_INVALID_MATRIX. WithBadRestore
  // restores with no matching save, leaving CAIRO_STATUS_INVALID_RESTORE. bounded false gives the
  // mark no extent.
  enum class Fails { Never, BeforeDrawing, AfterDrawing, WithBadRestore } fails = Fails::Never;
  bool bounded = true;
};

void draw_mark(cairo_t* cr, const Mark& m, std::size_t i) {
  if (m.fails == Mark::Fails::BeforeDrawing) cairo_scale(cr, 0.0, 0.0);
  // The colour follows the index and is partly transparent, so overlapping marks drawn out of
  // order change the pixels.
  cairo_set_source_rgba(cr, (i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, 0.6);
  cairo_set_line_width(cr, m.diameter);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // A line of no length with round caps strokes a disc whose diameter is the line width.
  cairo_move_to(cr, m.x, m.y);
  cairo_line_to(cr, m.x, m.y);
  cairo_stroke(cr);
  if (m.fails == Mark::Fails::AfterDrawing) cairo_scale(cr, 0.0, 0.0);
  if (m.fails == Mark::Fails::WithBadRestore) cairo_restore(cr);
}

std::optional<RowExtent> extent_of(const Mark& m) {
  if (!m.bounded) return std::nullopt;
  // The radius plus 3 rows of margin, widened by one row on each side past the truncation toward
  // zero. For example, y 520 and diameter 10 give r = 8 and rows {511, 529}.
  const double r = m.diameter / 2.0 + 3.0;
  return RowExtent{static_cast<std::int64_t>(m.y - r) - 1, static_cast<std::int64_t>(m.y + r) + 1};
}

// count marks of the given diameter spread over the whole image.
void spread(std::vector<Mark>& marks, int count, double diameter, int width, int height) {
  for (int k = 0; k < count; ++k) {
    // x cycles across the width, and y runs from -20.25 to height + 19.75, so some marks lie
    // partly or wholly off the image. With width 200 and height 600, k = 1 gives (37.5, 50.75).
    marks.push_back({(k * 37 % width) + 0.5, (k * 71 % (height + 40)) - 20.25, diameter});
  }
}

TEST(DrawInBands, FailureLeavesTheImageAsDrawingInOnePieceDoes) {
  using Fails = Mark::Fails;
  constexpr int kW = 200;
  constexpr int kH = 600;
  // expected_index counts from the first failing mark. In the case with two failing marks, the one
  // at y 560 comes first in drawing order, though it lies in the last band, and it is the one
  // reported.
  struct Case {
    const char* what;
    unsigned bands;
    std::vector<Mark> failing;   // between the marks before and after
    std::size_t expected_index;  // counted from the first failing mark
    cairo_status_t expected;
  } cases[] = {
      {"in one band, the others drawing on past it",
       8,
       {{100, 520, 10, Fails::AfterDrawing}},
       0,
       CAIRO_STATUS_INVALID_MATRIX},
      {"before it draws anything",
       8,
       {{100, 520, 10, Fails::BeforeDrawing}},
       0,
       CAIRO_STATUS_INVALID_MATRIX},
      {"the earlier of two in drawing order, in the lower band",
       8,
       {{100, 560, 10, Fails::WithBadRestore}, {50, 300, 20}, {100, 20, 10, Fails::AfterDrawing}},
       0,
       CAIRO_STATUS_INVALID_RESTORE},
      {"across every band",
       8,
       {{100, 300, 900, Fails::AfterDrawing}},
       0,
       CAIRO_STATUS_INVALID_MATRIX},
      {"without an extent, drawn alone",
       8,
       {{100, 300, 30, Fails::AfterDrawing, false}},
       0,
       CAIRO_STATUS_INVALID_MATRIX},
      {"beyond the image, still drawn for its status",
       8,
       {{100, -200, 10, Fails::AfterDrawing}},
       0,
       CAIRO_STATUS_INVALID_MATRIX},
      {"in one band of three",
       3,
       {{100, 150, 10, Fails::AfterDrawing}},
       0,
       CAIRO_STATUS_INVALID_MATRIX},
      {"with a single band",
       1,
       {{100, 150, 10, Fails::AfterDrawing}},
       0,
       CAIRO_STATUS_INVALID_MATRIX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool failing_first : {false, true}) {
      SCOPED_TRACE(failing_first ? "as the first element" : "after others");
      std::vector<Mark> marks;
      // The failing marks are either the first elements or come after 40 spread marks.
      if (!failing_first) spread(marks, 40, 14, kW, kH);
      const std::size_t first_failing = marks.size();
      marks.insert(marks.end(), c.failing.begin(), c.failing.end());
      // Later marks everywhere, some without an extent: none of them may show.
      spread(marks, 60, 22, kW, kH);
      marks.push_back({30, 40, 12, Fails::Never, false});
      spread(marks, 20, 8, kW, kH);

      std::vector<std::optional<RowExtent>> extents;
      for (const Mark& m : marks) extents.push_back(extent_of(m));
      const DrawElement draw = [&](cairo_t* cr, std::size_t i) { draw_mark(cr, marks[i], i); };

      Image one_piece(kW, kH);
      const std::optional<ElementFailure> expected =
          test::draw_one_piece(one_piece.surface(), marks.size(), draw);
      ASSERT_TRUE(expected);
      // The one-piece drawing fixes which element fails and with what status; every banded drawing
      // must agree with it.
      ASSERT_EQ(expected->index, first_failing + c.expected_index);
      ASSERT_EQ(expected->status, c.expected);

      BandPool pool(c.bands);
      // Five runs on one pool, each compared with the one-piece image byte for byte.
      for (int run = 0; run < 5; ++run) {
        Image banded(kW, kH);
        const std::optional<ElementFailure> got =
            draw_in_bands(pool, banded.surface(), extents, draw);
        EXPECT_EQ(test::failure_text(got), test::failure_text(expected));
        EXPECT_EQ(test::differing_bytes(banded, one_piece), 0u);
        // Put back by the caller instead of from a copy.
        Image restored(kW, kH);
        int restores = 0;
        // The extra callback is handed the surface. restores counts its calls, and at most one
        // call is allowed per run.
        EXPECT_EQ(test::failure_text(draw_in_bands(pool, restored.surface(), extents, draw, {},
                                                   [&](cairo_surface_t* s) {
                                                     ++restores;
                                                     Image::paint_pattern(s, 1);
                                                   })),
                  test::failure_text(expected));
        EXPECT_EQ(test::differing_bytes(restored, one_piece), 0u);
        EXPECT_LE(restores, 1);
      }
    }
  }
}

TEST(DrawInBands, ElementsWithoutExtentsKeepTheirPlaceInTheOrder) {
  constexpr int kW = 120;
  constexpr int kH = 300;
  std::vector<Mark> marks;
  for (int k = 0; k < 90; ++k) {
    // Every third mark unbounded; all overlap, so any change of order shows.
    marks.push_back({60.0 + (k % 9) * 3.0, 10.0 + k * 3.1, 30, Mark::Fails::Never, k % 3 == 0});
  }
  std::vector<std::optional<RowExtent>> extents;
  for (const Mark& m : marks) extents.push_back(extent_of(m));
  const DrawElement draw = [&](cairo_t* cr, std::size_t i) { draw_mark(cr, marks[i], i); };
  Image one_piece(kW, kH);
  // The one-piece drawing must itself succeed, so any difference comes from the banding.
  ASSERT_FALSE(test::draw_one_piece(one_piece.surface(), marks.size(), draw));
  BandPool pool(8);
  Image banded(kW, kH);
  bool restored = false;
  EXPECT_FALSE(draw_in_bands(pool, banded.surface(), extents, draw, {},
                             [&](cairo_surface_t*) { restored = true; }));
  // The banded image must match the one-piece image byte for byte, which it can only do if every
  // mark keeps its place in the drawing order.
  EXPECT_EQ(test::differing_bytes(banded, one_piece), 0u);
  EXPECT_FALSE(restored) << "the image is put back only after a failure";
}

}  // namespace
}  // namespace raz
