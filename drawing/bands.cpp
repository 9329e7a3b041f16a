#include "drawing/bands.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "drawing/cairo_handles.hpp"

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

void BandPool::begin_run() {
  std::lock_guard lock(mutex_);
  if (running_) throw std::logic_error("BandPool::run: a run is already going on");
  running_ = true;
}

void BandPool::run(unsigned count, const std::function<void(unsigned)>& task) {
  begin_run();
  struct EndRun {
    BandPool& pool;
    ~EndRun() {
      std::lock_guard lock(pool.mutex_);
      pool.running_ = false;
    }
  } end_run{*this};
  if (threads_.empty() || count <= 1) {
    for (unsigned i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    unfinished_ = count;
    failure_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();
  take_tasks();
  std::exception_ptr failure;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return unfinished_ == 0; });
    task_ = nullptr;
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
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
    std::exception_ptr thrown;
    try {
      (*task)(index);
    } catch (...) {
      thrown = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (thrown) {
      // Moved, so that the caller holds the only reference: no worker drops
      // the exception's last reference while the caller reads it.
      if (!failure_) failure_ = std::move(thrown);
      // The tasks not yet begun are skipped.
      unfinished_ -= count_ - next_;
      next_ = count_;
    }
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

// Element index on a fresh context on target, clipped to the rows unless
// they are the whole image: the clip moves no coordinate, it only keeps the
// context within the rows.
cairo_status_t draw_one(cairo_surface_t* target, int width, const BandRows& rows, std::size_t index,
                        const DrawBandElement& draw) {
  const ContextPtr cr(cairo_create(target));
  if (rows.top > 0 || rows.bottom < rows.height) {
    cairo_rectangle(cr.get(), 0.0, static_cast<double>(rows.top), static_cast<double>(width),
                    static_cast<double>(rows.bottom - rows.top));
    cairo_clip(cr.get());
  }
  draw(cr.get(), index, rows);
  return cairo_status(cr.get());
}

BandRows whole_image(cairo_surface_t* image) {
  const std::int64_t height = cairo_image_surface_get_height(image);
  return {0, height, height};
}

// Elements from, ..., to - 1 on the whole image, up to the first failure.
std::optional<ElementFailure> draw_in_one_piece(cairo_surface_t* image, std::size_t from,
                                                std::size_t to, const DrawBandElement& draw) {
  const BandRows whole = whole_image(image);
  const int width = cairo_image_surface_get_width(image);
  for (std::size_t i = from; i < to; ++i) {
    const cairo_status_t status = draw_one(image, width, whole, i, draw);
    if (status != CAIRO_STATUS_SUCCESS) return ElementFailure{i, status};
  }
  return std::nullopt;
}

double total_work(const BandWork& work) {
  double total = 0.0;
  for (double w : work.per_row) total += w;
  for (double w : work.per_element) total += w;
  return total;
}

// The preconditions of band_tops and draw_in_bands on extents and work.
void check_extents_and_work(int height, std::span<const std::optional<RowExtent>> extents,
                            const BandWork& work) {
  for (const std::optional<RowExtent>& e : extents) {
    if (e && e->top > e->bottom) throw std::invalid_argument("bands: an extent runs upward");
  }
  if (!work.per_row.empty() && work.per_row.size() != static_cast<std::size_t>(height)) {
    throw std::invalid_argument("bands: the work per row is not one entry per row");
  }
  if (!work.per_element.empty() && work.per_element.size() != extents.size()) {
    throw std::invalid_argument("bands: the work per element is not one entry per element");
  }
}

// The image cut into bands that begin at the given rows.
class Bands {
 public:
  Bands(cairo_surface_t* image, std::vector<std::int64_t> tops)
      : data_(cairo_image_surface_get_data(image)),
        format_(cairo_image_surface_get_format(image)),
        width_(cairo_image_surface_get_width(image)),
        height_(cairo_image_surface_get_height(image)),
        stride_(cairo_image_surface_get_stride(image)),
        tops_(std::move(tops)) {}

  unsigned count() const { return static_cast<unsigned>(tops_.size()); }
  int width() const { return width_; }
  std::size_t bytes() const { return static_cast<std::size_t>(stride_) * height_; }

  BandRows rows(unsigned band) const {
    return {tops_[band], band + 1 < tops_.size() ? tops_[band + 1] : std::int64_t{height_},
            height_};
  }

  // A surface of the band's own over the whole image's memory: a band's
  // thread touches no cairo object another band uses.
  SurfacePtr surface() const {
    return SurfacePtr(
        cairo_image_surface_create_for_data(data_, format_, width_, height_, stride_));
  }

  void copy_rows(unsigned band, unsigned char* to, const unsigned char* from) const {
    const BandRows r = rows(band);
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
  std::vector<std::int64_t> tops_;
};

// The estimated work of a band of rows: the work of its rows, and the work
// of every element that meets it, once.
class BandCosts {
 public:
  BandCosts(int height, std::span<const std::optional<RowExtent>> extents, const BandWork& work)
      : height_(height),
        rows_(static_cast<std::size_t>(height) + 1, 0.0),
        active_(static_cast<std::size_t>(height) + 1, 0.0),
        starts_(static_cast<std::size_t>(height) + 1, 0.0) {
    for (std::size_t r = 0; r < work.per_row.size(); ++r) {
      rows_[r + 1] = rows_[r] + std::max(work.per_row[r], 0.0);
    }
    std::vector<double> steps(static_cast<std::size_t>(height) + 1, 0.0);
    for (std::size_t i = 0; i < work.per_element.size(); ++i) {
      const double w = std::max(work.per_element[i], 0.0);
      if (!extents[i] || !(w > 0.0)) continue;
      const std::int64_t last = height - 1;
      const auto top = static_cast<std::size_t>(std::clamp<std::int64_t>(extents[i]->top, 0, last));
      const auto bottom =
          static_cast<std::size_t>(std::clamp<std::int64_t>(extents[i]->bottom, 0, last));
      steps[top] += w;
      steps[bottom + 1] -= w;
      starts_[top + 1] += w;
      elements_ += w;
    }
    double running = 0.0;
    for (std::size_t r = 0; r < static_cast<std::size_t>(height); ++r) {
      running += steps[r];
      active_[r] = running;
      starts_[r + 1] += starts_[r];
    }
  }

  double total() const { return rows_.back() + elements_; }

  // Rows top, ..., bottom - 1: their rows' work, the elements that meet the
  // top row, and those that begin below it.
  double cost(std::int64_t top, std::int64_t bottom) const {
    const auto t = static_cast<std::size_t>(top);
    const auto b = static_cast<std::size_t>(bottom);
    return rows_[b] - rows_[t] + active_[t] + (starts_[b] - starts_[t + 1]);
  }

  // Bands from the top down, each as long as its work stays within limit
  // (a single row over it makes a band of its own), but at most most bands:
  // the last of those takes every row left.
  std::vector<std::int64_t> greedy_tops(double limit, std::size_t most) const {
    std::vector<std::int64_t> tops;
    for (std::int64_t top = 0; top < height_;) {
      tops.push_back(top);
      if (tops.size() == most) break;
      std::int64_t bottom = top + 1;
      while (bottom < height_ && cost(top, bottom + 1) <= limit) ++bottom;
      top = bottom;
    }
    return tops;
  }

  // Whether count bands manage with at most limit each.
  bool fits(double limit, std::size_t count) const {
    const std::vector<std::int64_t> tops = greedy_tops(limit, count + 1);
    return tops.size() <= count;
  }

  // Splits the costliest band of more than one row where the larger part's
  // work is least.
  void split_costliest(std::vector<std::int64_t>& tops) const {
    std::size_t worst = tops.size();
    for (std::size_t b = 0; b < tops.size(); ++b) {
      const std::int64_t bottom = b + 1 < tops.size() ? tops[b + 1] : height_;
      if (bottom - tops[b] < 2) continue;
      if (worst == tops.size() || cost(tops[b], bottom) > cost(tops[worst], end_of(tops, worst))) {
        worst = b;
      }
    }
    if (worst == tops.size()) throw std::logic_error("band_tops: no band of two rows is left");
    const std::int64_t top = tops[worst];
    const std::int64_t bottom = end_of(tops, worst);
    std::int64_t best = top + 1;
    for (std::int64_t m = top + 1; m < bottom; ++m) {
      if (std::max(cost(top, m), cost(m, bottom)) < std::max(cost(top, best), cost(best, bottom))) {
        best = m;
      }
    }
    tops.insert(tops.begin() + static_cast<std::ptrdiff_t>(worst) + 1, best);
  }

 private:
  std::int64_t end_of(const std::vector<std::int64_t>& tops, std::size_t b) const {
    return b + 1 < tops.size() ? tops[b + 1] : height_;
  }

  std::int64_t height_;
  std::vector<double> rows_;    // [r]: the work of rows 0, ..., r - 1
  std::vector<double> active_;  // [r]: the work of the elements that meet row r
  std::vector<double> starts_;  // [r]: the work of the elements whose first row is above r
  double elements_ = 0.0;
};

// Elements from, ..., to - 1, all with extents, each band on its own worker.
// Every band stops at its first failure, and at any element past a failure
// another band has met; the first failure in drawing order.
std::optional<ElementFailure> draw_run(BandPool& pool, const Bands& bands,
                                       std::span<const std::optional<RowExtent>> extents,
                                       std::size_t from, std::size_t to,
                                       const DrawBandElement& draw) {
  std::vector<std::optional<ElementFailure>> failed(bands.count());
  std::atomic<std::size_t> stop{to};
  pool.run(bands.count(), [&](unsigned band) {
    const BandRows rows = bands.rows(band);
    const SurfacePtr surface = bands.surface();
    for (std::size_t i = from; i < stop.load(std::memory_order_relaxed); ++i) {
      if (!rows.meets(*extents[i])) continue;
      const cairo_status_t status = draw_one(surface.get(), bands.width(), rows, i, draw);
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

std::vector<std::int64_t> band_tops(int height, unsigned count,
                                    std::span<const std::optional<RowExtent>> extents,
                                    const BandWork& work) {
  if (height < 1 || count < 1 || count > static_cast<unsigned>(height)) {
    throw std::invalid_argument("band_tops: every band needs a row of its own");
  }
  check_extents_and_work(height, extents, work);
  // One band is the whole image, whatever the search below would round to.
  if (count == 1) return {0};
  const BandCosts costs(height, extents, work);
  std::vector<std::int64_t> tops(count);
  if (!(costs.total() > 0.0) || !std::isfinite(costs.total())) {
    for (unsigned b = 0; b < count; ++b) tops[b] = std::int64_t{b} * height / count;
    return tops;
  }
  // The least largest work that count bands manage, to a part in a million.
  // The sums of work round: even the total may not seem to fit, and the
  // bands are then cut at the count asked for.
  double low = 0.0;
  double high = costs.total();
  for (int i = 0; i < 60 && high - low > high * 1e-6; ++i) {
    const double mid = (low + high) / 2.0;
    (costs.fits(mid, count) ? high : low) = mid;
  }
  tops = costs.greedy_tops(high, count);
  // Fewer bands than asked: split the costliest bands, which never makes the
  // largest work larger.
  while (tops.size() < count) costs.split_costliest(tops);
  return tops;
}

std::optional<ElementFailure> draw_in_bands(BandPool& pool, cairo_surface_t* image,
                                            std::span<const std::optional<RowExtent>> extents,
                                            const DrawBandElement& draw, const BandWork& work,
                                            const RestoreImage& restore) {
  if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) {
    throw std::invalid_argument("draw_in_bands: the image is not an image surface");
  }
  if (!draw) throw std::invalid_argument("draw_in_bands: nothing to draw with");
  const std::size_t n = extents.size();
  const int height = cairo_image_surface_get_height(image);
  check_extents_and_work(height, extents, work);
  const unsigned count = height <= 1 ? 1u : std::min(pool.bands(), static_cast<unsigned>(height));
  // An image in an error state has no memory to cut: its contexts report
  // its status.  An image without pixels (no width) has no rows to cut.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS || count == 1 ||
      cairo_image_surface_get_width(image) <= 0 || total_work(work) < work.worth_bands) {
    return draw_in_one_piece(image, 0, n, draw);
  }

  cairo_surface_flush(image);
  const Bands bands(image, band_tops(height, count, extents, work));
  // Without the caller's restore, what the image showed before, for drawing
  // it once more in one piece after a failure.
  std::vector<unsigned char> before;
  if (!restore) {
    before.resize(bands.bytes());
    pool.run(count, [&](unsigned band) { bands.copy_rows(band, before.data(), bands.data()); });
  }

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
      if (restore) {
        restore(image);
      } else {
        std::memcpy(bands.data(), before.data(), before.size());
      }
      cairo_surface_mark_dirty(image);
      return draw_in_one_piece(image, 0, n, draw);
    }
    i = end;
  }
  return std::nullopt;
}

std::optional<ElementFailure> draw_in_bands(BandPool& pool, cairo_surface_t* image,
                                            std::span<const std::optional<RowExtent>> extents,
                                            const DrawElement& draw, const BandWork& work,
                                            const RestoreImage& restore) {
  if (!draw) throw std::invalid_argument("draw_in_bands: nothing to draw with");
  return draw_in_bands(
      pool, image, extents, [&draw](cairo_t* cr, std::size_t i, const BandRows&) { draw(cr, i); },
      work, restore);
}

}  // namespace raz
