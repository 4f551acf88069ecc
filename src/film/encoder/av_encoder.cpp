// The film encoder module: FFmpeg's libavcodec encodes the frames (libx264
// for H.264, libvpx for VP9), libswscale turns the RGB frames into the
// codec's pixels, libavformat puts them in an MP4 or a WebM whose bytes go
// to the program's sink.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "film/film_module.hpp"

namespace {

// Carries RGB frames through conversion, encoding and muxing to a byte sink. open_film builds an
// AvEncoder and runs open; the caller then passes pictures to add_frame in order and ends with
// finish. A picture is copied or converted into frame_, encode sends it to the codec, and the
// finished packets go to the muxer, which calls back into write_packet and seek. Those two share
// position_ and end_, the state of the sink's byte stream. A step that fails leaves a line in
// *error and returns false.
constexpr int kIoBufferBytes = 1 << 16;

std::string av_text(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// Owns the FFmpeg objects it points to, except stream_, which belongs to format_ and goes with it.
// Copying is off because two copies would free the same pointers.
class AvEncoder final : public film::FilmEncoder {
 public:
  explicit AvEncoder(film::FilmSink& sink) : sink_(sink) {}
  // Also cleans up after an open that stopped half way, as the pointers start out null. Bytes
  // still buffered in pb are dropped here, so a complete film needs finish first.
  ~AvEncoder() override {
    sws_freeContext(sws_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) {
      if (format_->pb != nullptr) {
        // The buffer is taken from pb because libavformat may have replaced the one open
        // allocated. avformat_free_context does not free a custom pb, so both go first.
        av_freep(&format_->pb->buffer);
        avio_context_free(&format_->pb);
      }
      avformat_free_context(format_);
    }
  }
  AvEncoder(const AvEncoder&) = delete;
  AvEncoder& operator=(const AvEncoder&) = delete;

  bool open(const film::FilmSettings& s, std::string* error) {
    const bool h264 = s.codec == film::Codec::H264;
    // libx264rgb keeps the frames' RGB exactly; VP9's lossless mode does so
    // in planar GBR.
    const char* encoder_name = h264 ? (s.lossless ? "libx264rgb" : "libx264") : "libvpx-vp9";
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_name);
    if (codec == nullptr) {
      *error = std::string("this system's libavcodec has no ") + encoder_name +
               " encoder (Debian's libavcodec59 has it)";
      return false;
    }
    if (avformat_alloc_output_context2(&format_, nullptr, h264 ? "mp4" : "webm", nullptr) < 0 ||
        format_ == nullptr) {
      *error = std::string("this system's libavformat cannot write ") + (h264 ? "MP4" : "WebM");
      return false;
    }
    stream_ = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (stream_ == nullptr || codec_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
      *error = "out of memory for the film";
      return false;
    }
    AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
    if (s.lossless) {
      pixels = h264 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_GBRP;
    } else if (h264 && (s.width % 2 != 0 || s.height % 2 != 0)) {
      pixels = AV_PIX_FMT_YUV444P;  // 4:2:0 needs even sides
    }
    codec_->width = s.width;
    codec_->height = s.height;
    codec_->pix_fmt = pixels;
    codec_->time_base = AVRational{1, s.fps};
    codec_->framerate = AVRational{s.fps, 1};
    codec_->thread_count = 0;  // one per core
    // Must be set before avcodec_open2: a container such as MP4 wants the codec's headers once in
    // its own header, not repeated in the packets.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    // Quality 100 is the codec's best lossy setting, 1 its worst.
    const int max_crf = h264 ? 51 : 63;
    // Maps quality 100 down to 1 linearly onto crf 0 up to max_crf: quality 80 gives 20 * 51 / 99
    // = 10.3, so 10, for H.264 and 12.7, so 13, for VP9.
    const int crf = static_cast<int>(std::lround((100.0 - s.quality) * max_crf / 99.0));
    if (h264) {
      av_dict_set(&options, "preset", "medium", 0);
      if (s.lossless)
        av_dict_set(&options, "qp", "0", 0);
      else
        av_dict_set_int(&options, "crf", crf, 0);
    } else {
      av_dict_set(&options, "row-mt", "1", 0);
      av_dict_set(&options, "deadline", "good", 0);
      av_dict_set(&options, "cpu-used", "4", 0);
      if (s.lossless) {
        av_dict_set(&options, "lossless", "1", 0);
      } else {
        av_dict_set_int(&options, "crf", crf, 0);
        codec_->bit_rate = 0;  // constant quality
      }
    }
    int err = avcodec_open2(codec_, codec, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed
    // before err is tested, for both outcomes.
    av_dict_free(&options);
    if (err < 0) {
      *error = std::string("the ") + encoder_name + " encoder refused the film: " + av_text(err);
      return false;
    }
    if ((err = avcodec_parameters_from_context(stream_->codecpar, codec_)) < 0) {
      *error = "cannot set up the film's stream: " + av_text(err);
      return false;
    }
    // This is a hint: avformat_write_header may choose another time base, which is why encode
    // rescales the packets.
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = codec_->framerate;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    format_->pb = buffer == nullptr
                      ? nullptr
                      : avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr,
                                           &AvEncoder::write_packet, &AvEncoder::seek);
    if (format_->pb == nullptr) {
      av_free(buffer);
      *error = "out of memory for the film";
      return false;
    }
    format_->pb->seekable = AVIO_SEEKABLE_NORMAL;
    // Marks pb as the caller's, so libavformat does not close it and the destructor can.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if ((err = avformat_write_header(format_, nullptr)) < 0) return failed("start", err, error);

    frame_->format = pixels;
    frame_->width = s.width;
    frame_->height = s.height;
    if (av_frame_get_buffer(frame_, 0) < 0) {
      *error = "out of memory for the film's frames";
      return false;
    }
    if (pixels != AV_PIX_FMT_RGB24) {
      sws_ = sws_getContext(s.width, s.height, AV_PIX_FMT_RGB24, s.width, s.height, pixels,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                            nullptr);
      if (sws_ == nullptr) {
        *error = "libswscale cannot convert the frames for the film";
        return false;
      }
    }
    width_ = s.width;
    height_ = s.height;
    return true;
  }

  bool add_frame(const uint8_t* rgb, std::string* error) override {
    // The codec may still hold a reference to the last frame's buffer; this gives frame_ a fresh
    // one in that case, so that frame is not overwritten.
    int err = av_frame_make_writable(frame_);
    if (err < 0) return failed("encode", err, error);
    const int stride = width_ * 3;
    // Without a converter the codec takes packed RGB24 itself. Rows are copied one by one because
    // linesize may be padded beyond the width * 3 bytes of a source row.
    if (sws_ == nullptr) {
      for (int32_t y = 0; y < height_; ++y)
        std::memcpy(frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0],
                    rgb + static_cast<std::ptrdiff_t>(y) * stride, static_cast<size_t>(stride));
    } else {
      const uint8_t* planes[1] = {rgb};
      sws_scale(sws_, planes, &stride, 0, height_, frame_->data, frame_->linesize);
    }
    frame_->pts = next_pts_++;
    return encode(frame_, error);
  }

  // The order matters: the null frame makes the codec give up its delayed packets, the trailer is
  // written after the last of them, and the flush pushes the buffered rest to the sink.
  bool finish(std::string* error) override {
    if (!encode(nullptr, error)) return false;
    const int err = av_write_trailer(format_);
    if (err < 0) return failed("finish", err, error);
    avio_flush(format_->pb);
    // Buffered writes return nothing, so a failure in write_packet may show up just here.
    if (format_->pb->error < 0) return failed("finish", format_->pb->error, error);
    return true;
  }

 private:
  bool encode(AVFrame* frame, std::string* error) {
    int err = avcodec_send_frame(codec_, frame);
    if (err < 0) return failed("encode", err, error);
    for (;;) {
      err = avcodec_receive_packet(codec_, packet_);
      // EAGAIN means the codec wants another frame before it gives more; EOF means it is drained
      // after the null frame. Both end the loop normally, perhaps with no packet written.
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return failed("encode", err, error);
      // From frame counts to the container's units: at 24 fps in WebM's milliseconds, pts 1
      // becomes 1000 / 24, rounded to 42.
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      err = av_interleaved_write_frame(format_, packet_);
      if (err < 0) return failed("write", err, error);
    }
  }

  bool failed(const char* what, int err, std::string* error) const {
    *error = std::string("cannot ") + what + " the film: " + av_text(err);
    return false;
  }

  static int write_packet(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<AvEncoder*>(opaque);
    if (!self->sink_.write_at(self->position_, data, static_cast<std::size_t>(size)))
      return AVERROR(EIO);
    self->position_ += static_cast<uint64_t>(size);
    // end_ is the furthest byte written, not the sum of the writes: after 100 bytes, a seek to 40
    // and 8 more, position_ is 48 and end_ stays 100.
    if (self->position_ > self->end_) self->end_ = self->position_;
    return size;
  }

  // Does no I/O: it moves position_, which the next write_packet hands to the sink as its offset.
  // A negative target is refused and leaves position_ as it was.
  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<AvEncoder*>(opaque);
    const int64_t end = static_cast<int64_t>(self->end_);
    switch (whence & ~AVSEEK_FORCE) {
      // A question about the size, not a move, so position_ stays put.
      case AVSEEK_SIZE: return end;
      case SEEK_SET: break;
      case SEEK_CUR: offset += static_cast<int64_t>(self->position_); break;
      case SEEK_END: offset += end; break;
      default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    self->position_ = static_cast<uint64_t>(offset);
    return offset;
  }

  film::FilmSink& sink_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int64_t next_pts_ = 0;
  uint64_t position_ = 0;
  uint64_t end_ = 0;
};

std::unique_ptr<film::FilmEncoder> open_film(const film::FilmSettings& settings,
                                             film::FilmSink& sink, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);  // errors come back as our own lines
  auto encoder = std::make_unique<AvEncoder>(sink);
  if (!encoder->open(settings, error)) return nullptr;
  return encoder;
}

const film::FilmModule kModule{film::kFilmModuleVersion, &open_film};

}  // namespace

// C linkage and default visibility keep the plain name findable in the shared object, where
// load_film_module looks it up as a string.
extern "C" __attribute__((visibility("default"))) const film::FilmModule* torbanix_film_module() {
  return &kModule;
}
