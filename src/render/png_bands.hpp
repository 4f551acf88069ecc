// A PNG encoder for large pictures: the rows are cut into bands of about
// half a megabyte, each band is filtered and compressed on its own (on
// worker threads), and the compressed bands are joined into one zlib stream
// (each but the last ends in a sync flush, so they follow one another as one
// deflate stream; their Adler-32 sums are combined). A poster is compressed
// on every core, and the bytes do not depend on the number of threads or
// on the order the bands were finished in.
//
// Rows may come top row first (each band is written as soon as it and the
// bands above it are done) or bottom row first, as the dither makes them:
// then each compressed band goes to a spill file as it is done, and the
// file is put together from it at the end. The spill holds the compressed
// pixels only, so it needs less disk than the finished file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/png_parameters.hpp"

namespace sys {
class OutputFile;
}

class PngBandWriter {
 public:
  // `out`: the PNG file (outliving the writer); `spill_fd`: a scratch file
  // for rows made bottom row first (-1 when they come top row first).
  // `threads`: 1 compresses on the calling thread.
  PngBandWriter(sys::OutputFile& out, int spill_fd, int32_t width, int32_t height,
                const TextChunks& texts, int threads);
  ~PngBandWriter();
  PngBandWriter(const PngBandWriter&) = delete;
  PngBandWriter& operator=(const PngBandWriter&) = delete;

  // Writes the signature, the header and the text chunks (at once when the
  // rows come top row first, else in finish).
  bool start(std::string* error);
  // Row y (0 = top) as width x 3 bytes red, green, blue.
  bool add_row(int32_t y, const uint8_t* rgb, std::string* error);
  // Every band compressed and written, then the end of the file.
  bool finish(std::string* error);

  static int32_t band_rows_for(int32_t width);

 private:
  struct Band {
    int32_t index = 0;
    int32_t rows_in = 0;          // rows received so far
    std::vector<uint8_t> raw;     // its rows, top row first
    std::vector<uint8_t> packed;  // filtered and compressed
    uint32_t adler = 1;           // of the filtered bytes
    size_t filtered_length = 0;
    bool done = false;
    bool failed = false;
  };
  struct Placed {  // a compressed band in the spill file
    uint64_t offset = 0;
    size_t length = 0;
    uint32_t adler = 1;
    size_t filtered_length = 0;
  };

  Band* band_for(int32_t index);
  void compress(Band* band) const;
  void worker_loop();
  bool write_done_bands(bool wait_all, std::string* error);
  bool emit_band(const Band& band, std::string* error);
  bool emit_idat(const uint8_t* head, size_t head_length, const uint8_t* data, size_t length,
                 const uint8_t* tail, size_t tail_length, std::string* error);
  bool write_header(std::string* error);
  bool write_bytes(const void* data, size_t length, std::string* error);

  sys::OutputFile& out_;
  int spill_fd_;
  uint64_t spill_end_ = 0;
  int32_t width_;
  int32_t height_;
  TextChunks texts_;
  int32_t band_rows_;
  int32_t bands_;
  int32_t next_to_write_ = 0;   // top row first: the next band in the file
  uint32_t adler_ = 1;          // of everything written so far, in file order
  std::vector<Placed> placed_;  // bottom row first: where each band went

  // Bands received and not yet written, in the order they were started.
  std::deque<std::unique_ptr<Band>> open_;
  std::vector<std::thread> workers_;
  std::deque<Band*> queue_;  // complete, waiting for a worker
  std::mutex mutex_;
  std::condition_variable work_;  // workers wait for bands
  std::condition_variable done_;  // the writer waits for compressed bands
  bool stopping_ = false;
  size_t max_open_;
};
