// A picture's elements drawn onto one image in horizontal bands at once.
//
// BandPool: workers started once and kept; run() hands out numbered tasks to
// them and to the calling thread and returns when every task has returned or
// been skipped.  A task that throws makes the run skip the tasks not yet
// begun; run() then throws the first exception on the calling thread.
//
// draw_in_bands: elements, each drawn by draw(cr, index, rows) on a fresh
// cairo context of its own, in index order.  The image is split into one
// band of rows per worker, of nearly equal estimated work (band_tops); every
// band draws through an image surface of its own over the whole image's
// memory, each element's context clipped to the band's rows, so every
// coordinate reaches cairo exactly as in one piece (no device offset, no
// second rounding).  A band draws every element whose rows meet its own, so
// each element's extent must cover every row it can touch; an element
// without an extent is drawn alone on the whole image, after every band has
// drawn the elements before it.  rows tells draw which rows the context can
// change, so that it may leave out strokes that miss them (see BandRows).
//
// cairo rasterises some edges differently next to a clip's top or bottom
// than in the open, so a band is not always byte for byte the picture in one
// piece: ARCHITECTURE.md gives what the differential of random scenes
// measured.
//
// Out: the image as drawing the elements in one piece leaves it, each on a
// context of its own on the whole image, up to and including the first whose
// context ends in a status other than success; that element and its status.
// A band stops at its first failure, and the others at the first failure met
// so far; since some bands may have drawn past it, the image is then put
// back as it was (by the caller's restore, or from a copy taken before
// drawing when there is none) and drawn once more in one piece, up to its
// first failure.
//
// draw() runs on worker threads: it may touch nothing but its context and
// data that nobody changes meanwhile.  If it throws, the drawing stops and
// the exception reaches the caller, the image drawn in part.
//
// Preconditions are checked in every build: a broken one throws
// std::invalid_argument (bad arguments) or std::logic_error (a second run
// while one is going on).
#pragma once

#include <cairo.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace raz {

class BandPool {
 public:
  // bands: how many tasks run at once, the calling thread's included; with
  // one, every task runs on the calling thread and no thread is started.
  explicit BandPool(unsigned bands);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  unsigned bands() const { return bands_; }

  // Runs task(0) ... task(count - 1) once each and returns when all have
  // returned.  If a task throws, the tasks not yet begun are skipped, and
  // once the others have returned the first exception is thrown here; the
  // pool is ready for the next run.  One run at a time: a run started while
  // another is going on (from a task, or another thread) throws
  // std::logic_error.
  void run(unsigned count, const std::function<void(unsigned)>& task);

 private:
  void work();
  void take_tasks();
  // Marks the run going on, or throws.
  void begin_run();

  unsigned bands_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(unsigned)>* task_ = nullptr;
  unsigned count_ = 0;
  unsigned next_ = 0;
  unsigned unfinished_ = 0;
  std::uint64_t generation_ = 0;
  bool running_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

// The image rows, top and bottom included, that an element may change
// (top <= bottom).
struct RowExtent {
  std::int64_t top;
  std::int64_t bottom;
};

// The rows top, ..., bottom - 1 of an image of the given height that one
// context can change: a band's, or the whole image's.  A shape meets them if
// its rows, with rows beyond the image counted as its first or last row, do:
// so every shape meets the rows of exactly those bands whose rows it covers,
// and one beyond the image meets one band, which draws it for its status.
struct BandRows {
  std::int64_t top;
  std::int64_t bottom;
  std::int64_t height;

  bool meets(const RowExtent& e) const {
    const std::int64_t last = height - 1;
    const std::int64_t t = e.top < 0 ? 0 : (e.top > last ? last : e.top);
    const std::int64_t b = e.bottom < 0 ? 0 : (e.bottom > last ? last : e.bottom);
    return t < bottom && b >= top;
  }
};

struct ElementFailure {
  std::size_t index;
  cairo_status_t status;
};

// Draws element index on cr.  rows: the rows cr can change; a stroke whose
// rows do not meet them may be left out (it would leave nothing there, and
// the bands that draw it see its status).
using DrawBandElement = std::function<void(cairo_t* cr, std::size_t index, const BandRows& rows)>;
// Draws element index on cr, whatever rows cr can change.
using DrawElement = std::function<void(cairo_t* cr, std::size_t index)>;
// Puts back, after a failure, every byte the image held before drawing.
using RestoreImage = std::function<void(cairo_surface_t* image)>;

// An estimate of the work of drawing, in any unit, for placing the bands'
// edges: per row of the image, the work of the pixels drawn on it; per
// element, what every band that draws the element pays for it besides,
// whatever it draws there (its context, its calls).  Either may be empty.
// A picture whose work, all told, is below worth_bands is drawn in one piece
// on the calling thread: waking the workers would cost more than it saves.
struct BandWork {
  std::vector<double> per_row;
  std::vector<double> per_element;
  double worth_bands = 0.0;
};

// The first rows of exactly count bands of an image of the given height,
// from 0 up, each band at least one row (1 <= count <= height): the bands
// whose largest estimated work is least; with no work at all, bands of
// nearly equal height.  work.per_row is empty or has one entry per row,
// work.per_element is empty or has one per extent, and every extent runs
// downward; anything else throws std::invalid_argument.
std::vector<std::int64_t> band_tops(int height, unsigned count,
                                    std::span<const std::optional<RowExtent>> extents,
                                    const BandWork& work);

// image: an image surface (anything else throws std::invalid_argument; one
// in an error state is drawn in one piece, whose contexts report it).
// extents: one per element, in drawing order, each running downward.
// restore: how to put the image back after a failure; without it, the image
// is copied before drawing.
std::optional<ElementFailure> draw_in_bands(BandPool& pool, cairo_surface_t* image,
                                            std::span<const std::optional<RowExtent>> extents,
                                            const DrawBandElement& draw, const BandWork& work = {},
                                            const RestoreImage& restore = {});
// The same for a draw that does not ask for its rows.
std::optional<ElementFailure> draw_in_bands(BandPool& pool, cairo_surface_t* image,
                                            std::span<const std::optional<RowExtent>> extents,
                                            const DrawElement& draw, const BandWork& work = {},
                                            const RestoreImage& restore = {});

}  // namespace raz
