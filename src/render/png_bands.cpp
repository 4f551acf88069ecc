// The banded PNG encoder: bands filtered and compressed in parallel, joined
// into one zlib stream in the file's order.
#include "render/png_bands.hpp"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sys/file_writer.hpp"

namespace {

// Raw bytes of one band: large enough that the cut between bands costs
// nothing measurable in size, small enough that the bands in flight stay a
// few megabytes.
constexpr size_t kBandBytes = 512 * 1024;
constexpr int kLevel = 6;  // zlib's default level
// The two bytes that open a zlib stream: deflate, 32 KB window, default level.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG lengths and CRCs, and the Adler-32 that ends a zlib stream, are stored most significant byte
// first.
void put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// Picks whichever of left, above and upper left is closest to a + b - c. For a = 10, b = 20, c =
// 12 the estimate is 18, the distances are 8, 2 and 6, and b wins. Ties must go to a, then b, then
// c, because the decoder repeats the same choice.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Row `row` filtered with `type` into out (one byte per sample); prev is the
// row above or null (the first row of a band uses no row above, so a band
// needs nothing from its neighbours).
void filter_row(int type, const uint8_t* row, const uint8_t* prev, size_t length, uint8_t* out) {
  // Stepping back a whole RGB pixel compares red with red, green with green and blue with blue.
  constexpr size_t bpp = 3;
  for (size_t i = 0; i < length; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prev != nullptr ? prev[i] : 0;
    const int c = prev != nullptr && i >= bpp ? prev[i - bpp] : 0;
    int predicted = 0;
    switch (type) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = paeth(a, b, c); break;
      default: break;
    }
    // The difference wraps modulo 256 and the decoder's addition wraps back: 5 - 250 is stored as
    // 11, and 11 + 250 gives 5 again.
    out[i] = static_cast<uint8_t>(row[i] - predicted);
  }
}

// The usual heuristic: the filter whose bytes, read as signed, sum smallest.
uint64_t signed_sum(const uint8_t* bytes, size_t length) {
  // A byte of 255 stands for -1 and adds 1, while 128 adds 128, so small differences in either
  // direction count as cheap.
  uint64_t sum = 0;
  for (size_t i = 0; i < length; ++i)
    sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(bytes[i])));
  return sum;
}

}  // namespace

// A width of 1000 gives 3000-byte rows and 174 rows a band. A row longer than the band size still
// gets a band of its own. The width must be positive, since the row size is a divisor.
int32_t PngBandWriter::band_rows_for(int32_t width) {
  const size_t row = static_cast<size_t>(width) * 3;
  return static_cast<int32_t>(std::max<size_t>(1, kBandBytes / row));
}

// The band count rounds up: 1000 rows at 174 a band make 6 bands, the last with 130 rows. The
// limit on open bands grows with the threads, so 4 threads allow 10.
PngBandWriter::PngBandWriter(sys::OutputFile& out, int spill_fd, int32_t width, int32_t height,
                             const TextChunks& texts, int threads)
    : out_(out),
      spill_fd_(spill_fd),
      width_(width),
      height_(height),
      texts_(texts),
      band_rows_(band_rows_for(width)),
      bands_((height + band_rows_ - 1) / band_rows_),
      max_open_(static_cast<size_t>(2 * std::max(threads, 1) + 2)) {
  if (spill_fd_ >= 0) placed_.resize(static_cast<size_t>(bands_));
  if (threads > 1) {
    const int count = std::min(threads, bands_);
    try {
      for (int i = 0; i < count; ++i) workers_.emplace_back([this] { worker_loop(); });
    } catch (const std::system_error&) {
      // Fewer workers (none: the writer compresses each band itself); the
      // bytes are the same.
    }
  }
}

PngBandWriter::~PngBandWriter() {
  {
    // Set under the mutex, so a worker that has just tested the condition cannot miss the wake-up
    // and sleep on. Workers finish the band in hand before the join; bands still queued are
    // dropped.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PngBandWriter::worker_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    // The queue holds plain pointers. The Band itself belongs to open_ and is not removed until
    // done is set, so it outlives the work. Compression runs unlocked, and setting done under the
    // lock hands the results to the writing thread.
    Band* band = queue_.front();
    queue_.pop_front();
    lock.unlock();
    compress(band);
    lock.lock();
    band->done = true;
    done_.notify_all();
  }
}

// Apart from the band it is given, this only reads members that stay fixed while workers run, so
// several bands can be compressed at once.
void PngBandWriter::compress(Band* band) const {
  const size_t stride = static_cast<size_t>(width_) * 3;
  const size_t rows = band->raw.size() / stride;
  // Each row carries one extra byte in front for its filter type.
  std::vector<uint8_t> filtered(rows * (stride + 1));
  std::vector<uint8_t> trial(stride);
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t* row = band->raw.data() + r * stride;
    const uint8_t* prev = r > 0 ? row - stride : nullptr;
    uint8_t* out = filtered.data() + r * (stride + 1);
    int best = 0;
    uint64_t best_sum = UINT64_MAX;
    // The first row of a band tries only types 0 and 1. The decoder does have a row above it from
    // the previous band, and these two are the types that give the same result with or without
    // one.
    for (int type = 0; type < (prev != nullptr ? 5 : 2); ++type) {
      filter_row(type, row, prev, stride, trial.data());
      const uint64_t sum = signed_sum(trial.data(), stride);
      // Type 0 always beats the starting value, so the output row is filled at least once. On a
      // tie the lower type stays.
      if (sum < best_sum) {
        best_sum = sum;
        best = type;
        std::memcpy(out + 1, trial.data(), stride);
      }
    }
    out[0] = static_cast<uint8_t>(best);
  }
  band->filtered_length = filtered.size();
  // The zlib checksum covers the data before compression, filter bytes included. The length is
  // kept because joining two checksums needs the length of the second part.
  band->adler =
      static_cast<uint32_t>(adler32(1L, filtered.data(), static_cast<uInt>(filtered.size())));

  z_stream z{};
  // Raw deflate: the zlib header and trailer belong to the whole stream.
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    band->failed = true;
    return;
  }
  // Only the last band ends the deflate stream. The others end in a sync flush, which stops on a
  // byte boundary without a final block, so the packed bands can simply be laid end to end.
  const bool last = band->index == bands_ - 1;
  band->packed.resize(deflateBound(&z, static_cast<uLong>(filtered.size())) + 64);
  z.next_in = filtered.data();
  z.avail_in = static_cast<uInt>(filtered.size());
  size_t produced = 0;
  // A full output buffer may mean that zlib still holds data, so a flush counts as finished only
  // with space left over. next_out is worked out afresh each turn because resize can move the
  // buffer.
  for (;;) {
    z.next_out = band->packed.data() + produced;
    z.avail_out = static_cast<uInt>(band->packed.size() - produced);
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    produced = band->packed.size() - z.avail_out;
    if (status == Z_STREAM_ERROR) {
      band->failed = true;
      break;
    }
    // Done when the input is used up and the flush had room to finish.
    if (last ? status == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
    band->packed.resize(band->packed.size() * 2);
  }
  band->packed.resize(produced);
  deflateEnd(&z);
}

bool PngBandWriter::write_bytes(const void* data, size_t length, std::string* error) {
  return length == 0 || out_.write(data, length, error);
}

bool PngBandWriter::emit_idat(const uint8_t* head, size_t head_length, const uint8_t* data,
                              size_t length, const uint8_t* tail, size_t tail_length,
                              std::string* error) {
  // The chunk length covers all three parts, while the CRC covers the type and the parts but not
  // the length. Running the CRC from part to part avoids copying them into one buffer.
  uint8_t start[8];
  put32(start, static_cast<uint32_t>(head_length + length + tail_length));
  std::memcpy(start + 4, "IDAT", 4);
  uLong crc = crc32(0L, start + 4, 4);
  crc = crc32(crc, head, static_cast<uInt>(head_length));
  crc = crc32(crc, data, static_cast<uInt>(length));
  crc = crc32(crc, tail, static_cast<uInt>(tail_length));
  uint8_t end[4];
  put32(end, static_cast<uint32_t>(crc));
  return write_bytes(start, 8, error) && write_bytes(head, head_length, error) &&
         write_bytes(data, length, error) && write_bytes(tail, tail_length, error) &&
         write_bytes(end, 4, error);
}

bool PngBandWriter::write_header(std::string* error) {
  auto chunk = [this, error](const char* type, const std::vector<uint8_t>& data) {
    uint8_t start[8];
    put32(start, static_cast<uint32_t>(data.size()));
    std::memcpy(start + 4, type, 4);
    uLong crc = crc32(0L, start + 4, 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    uint8_t end[4];
    put32(end, static_cast<uint32_t>(crc));
    return write_bytes(start, 8, error) && write_bytes(data.data(), data.size(), error) &&
           write_bytes(end, 4, error);
  };
  // The three bytes left at zero select deflate, the standard filter set and no interlacing.
  std::vector<uint8_t> header(13, 0);
  put32(header.data(), static_cast<uint32_t>(width_));
  put32(header.data() + 4, static_cast<uint32_t>(height_));
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  if (!write_bytes(kSignature, sizeof kSignature, error) || !chunk("IHDR", header)) return false;
  for (const auto& [key, value] : texts_) {
    std::vector<uint8_t> text(key.begin(), key.end());
    // A zero byte separates the keyword from its text in a tEXt chunk.
    text.push_back(0);
    text.insert(text.end(), value.begin(), value.end());
    if (!chunk("tEXt", text)) return false;
  }
  return true;
}

// With a spill file nothing goes to the output yet; finish writes the header once all the bands
// are stored.
bool PngBandWriter::start(std::string* error) { return spill_fd_ >= 0 || write_header(error); }

// A new band joins the end of open_ when its first row arrives, and bands are written in that
// order. Without a spill file they must therefore begin from the top of the picture down.
PngBandWriter::Band* PngBandWriter::band_for(int32_t index) {
  for (auto& band : open_) {
    if (band->index == index) return band.get();
  }
  auto band = std::make_unique<Band>();
  band->index = index;
  const int32_t first = index * band_rows_;
  const int32_t rows = std::min(band_rows_, height_ - first);
  band->raw.resize(static_cast<size_t>(rows) * static_cast<size_t>(width_) * 3);
  open_.push_back(std::move(band));
  return open_.back().get();
}

bool PngBandWriter::add_row(int32_t y, const uint8_t* rgb, std::string* error) {
  const int32_t index = y / band_rows_;
  const size_t stride = static_cast<size_t>(width_) * 3;
  Band* band = band_for(index);
  // Rows may come in any order within a band, but each exactly once, because completeness is
  // judged by the count alone. Once the band is complete its raw bytes must not change, as a
  // worker may be reading them.
  std::memcpy(band->raw.data() + static_cast<size_t>(y - index * band_rows_) * stride, rgb, stride);
  if (++band->rows_in * stride < band->raw.size()) return true;
  // Complete: to a worker, or compressed here.
  if (workers_.empty()) {
    compress(band);
    band->done = true;
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(band);
    work_.notify_one();
  }
  // When too many bands are open this waits for the front one, which keeps memory bounded if rows
  // arrive faster than they are compressed.
  return write_done_bands(open_.size() >= max_open_, error);
}

bool PngBandWriter::emit_band(const Band& band, std::string* error) {
  if (band.failed) {
    *error = "the PNG: out of memory for the encoder";
    return false;
  }
  if (spill_fd_ >= 0) {
    // Bands may reach the spill file in any order, so each one's place and checksum are noted
    // under its index. The checksums cannot be joined yet, because the result depends on file
    // order.
    Placed& place = placed_[static_cast<size_t>(band.index)];
    place.offset = spill_end_;
    place.length = band.packed.size();
    place.adler = band.adler;
    place.filtered_length = band.filtered_length;
    spill_end_ += band.packed.size();
    if (!sys::pwrite_all(spill_fd_, band.packed.data(), band.packed.size(),
                         static_cast<off_t>(place.offset))) {
      *error = "the scratch file: " + std::string(std::strerror(errno));
      return false;
    }
    return true;
  }
  // Joined before the trailer is built, so that the last band's trailer carries the checksum of
  // the whole stream.
  adler_ = static_cast<uint32_t>(
      adler32_combine(adler_, band.adler, static_cast<z_off_t>(band.filtered_length)));
  uint8_t trailer[4];
  put32(trailer, adler_);
  const bool first = band.index == 0;
  const bool last = band.index == bands_ - 1;
  return emit_idat(kZlibHeader, first ? 2 : 0, band.packed.data(), band.packed.size(), trailer,
                   last ? 4 : 0, error);
}

// Writes the bands at the front of the list that are compressed; with
// `wait`, waits for the front one at least.
bool PngBandWriter::write_done_bands(bool wait, std::string* error) {
  while (!open_.empty()) {
    Band* front = open_.front().get();
    if (front->rows_in * static_cast<size_t>(width_) * 3 < front->raw.size())
      return true;  // still filling
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Even if later bands are done, an unfinished front band holds them back, which keeps the
      // order of the list.
      if (!front->done) {
        if (!wait) return true;
        done_.wait(lock, [front] { return front->done; });
      }
    }
    if (!emit_band(*front, error)) return false;
    open_.pop_front();
    // One freed place is enough, so the bands that follow are written only if they are already
    // done.
    wait = false;
  }
  return true;
}

bool PngBandWriter::finish(std::string* error) {
  // Every band is complete by now; write them all.
  while (!open_.empty()) {
    // Each call waits for the front band and may return at the next one still being compressed,
    // hence the loop. A front band that is still short of rows will never complete and ends the
    // run with an error.
    if (!write_done_bands(true, error)) return false;
    if (!open_.empty() &&
        open_.front()->rows_in * static_cast<size_t>(width_) * 3 < open_.front()->raw.size()) {
      *error = "the PNG: rows are missing";
      return false;
    }
  }
  if (spill_fd_ >= 0) {
    // The spill holds the bands in the order they were made; the file
    // takes them top band first.
    if (!write_header(error)) return false;
    std::vector<uint8_t> packed;
    // Index order is file order, so the checksums are joined here just as they are for bands
    // written directly.
    for (int32_t index = 0; index < bands_; ++index) {
      const Placed& place = placed_[static_cast<size_t>(index)];
      packed.resize(place.length);
      if (!sys::pread_all(spill_fd_, packed.data(), packed.size(),
                          static_cast<off_t>(place.offset))) {
        *error = "the scratch file (reading it back): " + std::string(std::strerror(errno));
        return false;
      }
      adler_ = static_cast<uint32_t>(
          adler32_combine(adler_, place.adler, static_cast<z_off_t>(place.filtered_length)));
      uint8_t trailer[4];
      put32(trailer, adler_);
      if (!emit_idat(kZlibHeader, index == 0 ? 2 : 0, packed.data(), packed.size(), trailer,
                     index == bands_ - 1 ? 4 : 0, error)) {
        return false;
      }
    }
  }
  // The closing chunk has no data, so its length and CRC never change and can be stored
  // ready-made.
  static const uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return write_bytes(kIend, sizeof kIend, error);
}
