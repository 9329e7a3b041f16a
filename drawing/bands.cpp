#include "drawing/bands.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <memory>
#include <system_error>

namespace raz {

BandPool::BandPool(unsigned bands) : bands_(std::max(bands, 1u)) {
  threads_.reserve(bands_ - 1);
  try {
    for (unsigned i = 1; i < bands_; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // A machine that grants fewer threads draws in fewer bands.
    bands_ = static_cast<unsigned>(threads_.size()) + 1;
  }
}

BandPool::~BandPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void BandPool::run(unsigned count, const std::function<void(unsigned)>& task) {
  if (threads_.empty() || count <= 1) {
    for (unsigned i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    assert(!task_ && "one run at a time");
    task_ = &task;
    count_ = count;
    next_ = 0;
    unfinished_ = count;
    ++generation_;
  }
  wake_.notify_all();
  take_tasks();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return unfinished_ == 0; });
  task_ = nullptr;
}

void BandPool::take_tasks() {
  for (;;) {
    const std::function<void(unsigned)>* task = nullptr;
    unsigned index = 0;
    {
      std::lock_guard lock(mutex_);
      if (!task_ || next_ == count_) return;
      task = task_;
      index = next_++;
    }
    (*task)(index);
    std::lock_guard lock(mutex_);
    if (--unfinished_ == 0) done_.notify_one();
  }
}

void BandPool::work() {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    take_tasks();
  }
}

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

cairo_status_t draw_one(cairo_surface_t* target, std::size_t index, const DrawElement& draw) {
  cairo_t* cr = cairo_create(target);
  draw(cr, index);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  return status;
}

// Elements from, ..., to - 1 on the whole image, up to the first failure.
std::optional<ElementFailure> draw_in_one_piece(cairo_surface_t* image, std::size_t from,
                                                std::size_t to, const DrawElement& draw) {
  for (std::size_t i = from; i < to; ++i) {
    const cairo_status_t status = draw_one(image, i, draw);
    if (status != CAIRO_STATUS_SUCCESS) return ElementFailure{i, status};
  }
  return std::nullopt;
}

// Rows top, ..., bottom - 1.
struct Rows {
  std::int64_t top;
  std::int64_t bottom;
};

// The image cut into count bands of nearly equal height.
class Bands {
 public:
  Bands(cairo_surface_t* image, unsigned count)
      : data_(cairo_image_surface_get_data(image)),
        format_(cairo_image_surface_get_format(image)),
        width_(cairo_image_surface_get_width(image)),
        height_(cairo_image_surface_get_height(image)),
        stride_(cairo_image_surface_get_stride(image)),
        count_(count) {}

  unsigned count() const { return count_; }
  std::size_t bytes() const { return static_cast<std::size_t>(stride_) * height_; }

  Rows rows(unsigned band) const {
    return {std::int64_t{band} * height_ / count_, (std::int64_t{band} + 1) * height_ / count_};
  }

  // Rows of an element's extent beyond the image count as its first or last
  // row, so that an element that leaves no pixel is still drawn once, for
  // its status.
  bool meets(const RowExtent& e, Rows band) const {
    assert(e.top <= e.bottom && "an extent runs downward");
    const std::int64_t last = height_ - 1;
    return std::clamp<std::int64_t>(e.top, 0, last) < band.bottom &&
           std::clamp<std::int64_t>(e.bottom, 0, last) >= band.top;
  }

  // The band's rows as a surface of their own, addressed in the image's
  // coordinates.
  SurfacePtr surface(unsigned band) const {
    const Rows r = rows(band);
    SurfacePtr s(cairo_image_surface_create_for_data(
        data_ + r.top * stride_, format_, width_, static_cast<int>(r.bottom - r.top), stride_));
    if (r.top != 0) cairo_surface_set_device_offset(s.get(), 0.0, -static_cast<double>(r.top));
    return s;
  }

  void copy_rows(unsigned band, unsigned char* to, const unsigned char* from) const {
    const Rows r = rows(band);
    std::memcpy(to + r.top * stride_, from + r.top * stride_,
                static_cast<std::size_t>(r.bottom - r.top) * stride_);
  }

  unsigned char* data() const { return data_; }

 private:
  unsigned char* data_;
  cairo_format_t format_;
  int width_;
  int height_;
  int stride_;
  unsigned count_;
};

// Elements from, ..., to - 1, all with extents, each band on its own worker.
// Every band stops at its first failure, and at any element past a failure
// another band has met; the first failure in drawing order.
std::optional<ElementFailure> draw_run(BandPool& pool, const Bands& bands,
                                       std::span<const std::optional<RowExtent>> extents,
                                       std::size_t from, std::size_t to, const DrawElement& draw) {
  std::vector<std::optional<ElementFailure>> failed(bands.count());
  std::atomic<std::size_t> stop{to};
  pool.run(bands.count(), [&](unsigned band) {
    const Rows rows = bands.rows(band);
    const SurfacePtr surface = bands.surface(band);
    for (std::size_t i = from; i < stop.load(std::memory_order_relaxed); ++i) {
      if (!bands.meets(*extents[i], rows)) continue;
      const cairo_status_t status = draw_one(surface.get(), i, draw);
      if (status == CAIRO_STATUS_SUCCESS) continue;
      failed[band] = ElementFailure{i, status};
      std::size_t seen = stop.load(std::memory_order_relaxed);
      while (i < seen && !stop.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
      }
      return;
    }
  });
  std::optional<ElementFailure> first;
  for (const std::optional<ElementFailure>& f : failed) {
    if (f && (!first || f->index < first->index)) first = f;
  }
  return first;
}

}  // namespace

std::optional<ElementFailure> draw_in_bands(BandPool& pool, cairo_surface_t* image,
                                            std::span<const std::optional<RowExtent>> extents,
                                            const DrawElement& draw) {
  assert(cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_IMAGE && "bands cut an image");
  const std::size_t n = extents.size();
  const int height = cairo_image_surface_get_height(image);
  const unsigned count = height <= 1 ? 1u : std::min(pool.bands(), static_cast<unsigned>(height));
  if (count == 1) return draw_in_one_piece(image, 0, n, draw);

  cairo_surface_flush(image);
  const Bands bands(image, count);
  // What the image showed before, for drawing it once more in one piece
  // after a failure.
  std::vector<unsigned char> before(bands.bytes());
  pool.run(count, [&](unsigned band) { bands.copy_rows(band, before.data(), bands.data()); });

  for (std::size_t i = 0; i < n;) {
    if (!extents[i]) {
      if (std::optional<ElementFailure> f = draw_in_one_piece(image, i, i + 1, draw)) return f;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && extents[end]) ++end;
    cairo_surface_flush(image);
    const std::optional<ElementFailure> failure = draw_run(pool, bands, extents, i, end, draw);
    cairo_surface_mark_dirty(image);
    if (failure) {
      // Bands may have drawn past it: the picture as one piece draws it.
      std::memcpy(bands.data(), before.data(), before.size());
      cairo_surface_mark_dirty(image);
      return draw_in_one_piece(image, 0, n, draw);
    }
    i = end;
  }
  return std::nullopt;
}

}  // namespace raz
