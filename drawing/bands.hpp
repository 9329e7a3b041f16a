// A picture's elements drawn onto one image in horizontal bands at once.
//
// BandPool: workers started once and kept; run() hands out numbered tasks to
// them and to the calling thread and returns when every task has returned.
//
// draw_in_bands: elements, each drawn by draw(cr, index) on a fresh cairo
// context of its own, in index order.  The image is split into one band of
// rows per worker, of nearly equal estimated work (band_tops); every band is
// a cairo image surface over the image's own memory at the band's first row,
// with the same stride, whose device offset moves the band's top row back to
// its row of the image: a band gets exactly the pixels of its rows that
// drawing the whole image in one piece gives, wherever its edges lie.  A
// band draws every element whose rows meet its own, so each element's extent
// must cover every row it can touch; an element without an extent (numbers
// not finite, or so large that cairo's fixed-point coordinates would wrap
// differently per band) is drawn alone on the whole image, after every band
// has drawn the elements before it.
//
// Out: the image as drawing the elements in one piece leaves it, each on a
// context of its own on the whole image, up to and including the first whose
// context ends in a status other than success; that element and its status.
// A band stops at its first failure, and the others at the first failure met
// so far; since some bands may have drawn past it, the image is then put
// back as it was and drawn once more in one piece, up to its first failure.
//
// draw() runs on worker threads: it may touch nothing but its context and
// data that nobody changes meanwhile, and it must not throw.
#pragma once

#include <cairo.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
  // returned.  One run at a time, from one thread.
  void run(unsigned count, const std::function<void(unsigned)>& task);

 private:
  void work();
  void take_tasks();

  unsigned bands_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(unsigned)>* task_ = nullptr;
  unsigned count_ = 0;
  unsigned next_ = 0;
  unsigned unfinished_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The image rows, top and bottom included, that an element may change.
struct RowExtent {
  std::int64_t top;
  std::int64_t bottom;
};

struct ElementFailure {
  std::size_t index;
  cairo_status_t status;
};

using DrawElement = std::function<void(cairo_t* cr, std::size_t index)>;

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

// The first rows of count bands of an image of the given height, from 0 up,
// each band at least one row (1 <= count <= height): the bands whose
// largest estimated work is least; with no work at all, bands of nearly
// equal height.
std::vector<std::int64_t> band_tops(int height, unsigned count,
                                    std::span<const std::optional<RowExtent>> extents,
                                    const BandWork& work);

// image: an image surface.  extents: one per element, in drawing order.
std::optional<ElementFailure> draw_in_bands(BandPool& pool, cairo_surface_t* image,
                                            std::span<const std::optional<RowExtent>> extents,
                                            const DrawElement& draw, const BandWork& work = {});

}  // namespace raz
