// Video encoding through FFmpeg's libraries. Frames are converted to the
// codec's pixel format as they come (MP4, WebM) or, for a GIF, held by a
// filter graph until the sequence's palette is known. The muxer writes
// through an AVIOContext on an AtomicFile, which also serves the MP4
// muxer's second pass (moving the index to the front so that browsers can
// start playing before the whole file has arrived).
#include "video/VideoFile.h"

#include "io/AtomicFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

std::string describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The encoder settings, chosen on this project's renders so that every
// frame stays above 35 dB PSNR of its PNG with a margin: x264 at CRF 12
// (its default, 23, gives about 33 dB; 16 and 18 dip just under 35 on small
// pictures of the walk), VP9 at CRF 20.
struct FormatChoice {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;
};

FormatChoice choiceFor(VideoFormat format)
{
    switch (format) {
    case VideoFormat::MP4:
        return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
    case VideoFormat::WEBM:
        return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
    case VideoFormat::GIF:
        break;
    }
    return {"gif", "gif", AV_PIX_FMT_PAL8};
}

}  // namespace

struct VideoFile::Encoder {
    ~Encoder();

    bool fail(std::string* error, const std::string& what, int code = 0)
    {
        if (error != nullptr)
            *error = code == 0 ? what : what + ": " + describe(code);
        failed = true;
        return false;
    }
    // A failed write: the file's own reason when it has one (the library's
    // code then only repeats it as "Input/output error"), else `what` and the code.
    bool failWrite(std::string* error, const char* what, int code)
    {
        return file.error().empty() ? fail(error, what, code) : fail(error, file.error());
    }
    // An encoder or muxer option, whose refusal is a failure like any other.
    bool setOption(void* object, const char* name, const char* value, std::string* error)
    {
        const int code = av_opt_set(object, name, value, 0);
        return code >= 0 || fail(error, std::string("cannot set the option ") + name + "=" + value, code);
    }
    bool start(VideoFormat format, const std::string& path, int width, int height, double fps, std::string* error);
    bool begin(std::string* error);
    bool startPalette(std::string* error);
    bool add(const unsigned char* rgb, std::string* error);
    bool encode(AVFrame* frame, std::string* error);   // null: drain
    bool pullPalettised(std::string* error);
    bool end(std::string* error);

    AtomicFile file;
    VideoFormat format = VideoFormat::MP4;
    int width = 0, height = 0;
    double fps = 40;
    AVFormatContext* muxer = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;      // the next input frame
    AVFrame* filtered = nullptr;   // a GIF frame out of the palette graph
    AVPacket* packet = nullptr;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    long long frames = 0;          // added so far
    long long lastPts = -1;        // of the last frame encoded
    bool headerWritten = false;
    bool trailerWritten = false;
    bool failed = false;
};

namespace {

int writeToFile(void* opaque, uint8_t* data, int size)
{
    AtomicFile* file = static_cast<AtomicFile*>(opaque);
    return file->write(data, std::size_t(size)) ? size : AVERROR(EIO);
}

int64_t seekInFile(void* opaque, int64_t offset, int whence)
{
    std::FILE* stream = static_cast<AtomicFile*>(opaque)->stream();
    if (std::fflush(stream) != 0)
        return AVERROR(errno);
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        return fstat(fileno(stream), &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    if (fseeko(stream, off_t(offset), whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(errno);
    return int64_t(ftello(stream));
}

// The MP4 muxer reads its own output back to move the index to the front:
// the temporary is reopened for reading through its descriptor.
int openForReading(AVFormatContext* muxer, AVIOContext** io, const char*, int flags, AVDictionary** options)
{
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);
    std::FILE* stream = static_cast<AtomicFile*>(muxer->opaque)->stream();
    if (std::fflush(stream) != 0)
        return AVERROR(errno);
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(stream));
    return avio_open2(io, link.c_str(), AVIO_FLAG_READ, &muxer->interrupt_callback, options);
}

}  // namespace

VideoFile::Encoder::~Encoder()
{
    // A video given up after its header (a failed write, a stop) still has
    // its trailer written into the temporary, which is then thrown away:
    // only the trailer lets the muxer release the packets it holds back
    // (the WebM muxer's last frame among them).
    if (headerWritten && !trailerWritten && muxer != nullptr)
        av_write_trailer(muxer);
    if (graph != nullptr)
        avfilter_graph_free(&graph);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_frame_free(&filtered);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (muxer != nullptr)
        avformat_free_context(muxer);
    if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    file.abandon();
}

bool VideoFile::Encoder::start(VideoFormat videoFormat, const std::string& path, int w, int h, double rate,
                               std::string* error)
{
    format = videoFormat;
    width = w;
    height = h;
    fps = rate;
    if (w <= 0 || h <= 0 || !std::isfinite(rate) || rate <= 0)
        return fail(error, "no frame size or frame rate");
    if (videoNeedsEvenSize(format) && (w % 2 != 0 || h % 2 != 0))
        return fail(error, "this video format needs an even width and height");
    if (format == VideoFormat::GIF && rate > kMaxGifFps)
        return fail(error, "a GIF plays at most 50 frames a second");
    const FormatChoice choice = choiceFor(format);
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.encoder);
    if (encoder == nullptr)
        return fail(error, std::string("FFmpeg has no ") + choice.encoder + " encoder");

    int code = avformat_alloc_output_context2(&muxer, nullptr, choice.muxer, nullptr);
    if (code < 0)
        return fail(error, std::string("cannot start the ") + choice.muxer + " muxer", code);
    codec = avcodec_alloc_context3(encoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    filtered = av_frame_alloc();
    if (codec == nullptr || packet == nullptr || frame == nullptr || filtered == nullptr)
        return fail(error, "out of memory");

    // GIF timestamps count hundredths of a second (its delays' unit); the
    // others count frames.
    const AVRational frameRate = av_d2q(rate, 100000);
    codec->width = w;
    codec->height = h;
    codec->pix_fmt = choice.pixels;
    codec->time_base = format == VideoFormat::GIF ? AVRational{1, 100} : av_inv_q(frameRate);
    codec->framerate = frameRate;
    codec->sample_aspect_ratio = AVRational{1, 1};
    if (format != VideoFormat::GIF) {
        // The conversion below uses BT.601 with video range; say so, so
        // that players convert back the same way.
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        codec->color_primaries = AVCOL_PRI_SMPTE170M;
        codec->color_trc = AVCOL_TRC_SMPTE170M;
    }
    if (format == VideoFormat::MP4) {
        if (!setOption(codec->priv_data, "crf", "12", error) || !setOption(codec->priv_data, "preset", "fast", error))
            return false;
    } else if (format == VideoFormat::WEBM) {
        codec->bit_rate = 0;   // with a CRF: constant quality
        if (!setOption(codec->priv_data, "crf", "20", error) || !setOption(codec->priv_data, "deadline", "good", error)
            || !setOption(codec->priv_data, "cpu-used", "4", error)
            || !setOption(codec->priv_data, "row-mt", "1", error))
            return false;
    }
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (format != VideoFormat::GIF) {
        scaler = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, choice.pixels,
                                SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        if (scaler == nullptr)
            return fail(error, "cannot set up the colour conversion");
    }
    frame->format = format == VideoFormat::GIF ? AV_PIX_FMT_RGB24 : choice.pixels;
    frame->width = w;
    frame->height = h;
    code = av_frame_get_buffer(frame, 0);
    if (code < 0)
        return fail(error, "out of memory", code);

    if (!file.openUnnamed(path.c_str()))
        return fail(error, file.error());
    const int ioSize = 1 << 16;
    unsigned char* ioBuffer = static_cast<unsigned char*>(av_malloc(ioSize));
    if (ioBuffer == nullptr)
        return fail(error, "out of memory");
    io = avio_alloc_context(ioBuffer, ioSize, 1, &file, nullptr, writeToFile, seekInFile);
    if (io == nullptr) {
        av_free(ioBuffer);
        return fail(error, "out of memory");
    }
    muxer->pb = io;
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    muxer->opaque = &file;
    muxer->io_open = openForReading;
    return true;
}

// The encoder itself, the GIF's palette graph and the header. x264 and the
// filter graph start threads of their own, so this waits for the first
// frame: a range drawn by worker processes forks them after open(), and a
// process must not be forked while other threads of it may hold locks (the
// child would wait on them for ever).
bool VideoFile::Encoder::begin(std::string* error)
{
    int code = avcodec_open2(codec, codec->codec, nullptr);   // the encoder it was allocated for
    if (code < 0)
        return fail(error, std::string("cannot start the ") + choiceFor(format).encoder + " encoder", code);
    stream = avformat_new_stream(muxer, nullptr);
    if (stream == nullptr)
        return fail(error, "out of memory");
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    stream->r_frame_rate = codec->framerate;
    code = avcodec_parameters_from_context(stream->codecpar, codec);
    if (code < 0)
        return fail(error, "cannot set up the stream", code);

    if (format == VideoFormat::GIF && !startPalette(error))
        return false;
    AVDictionary* options = nullptr;
    if (format == VideoFormat::MP4 && (code = av_dict_set(&options, "movflags", "+faststart", 0)) < 0)
        return fail(error, "cannot set the option movflags=+faststart", code);
    code = avformat_write_header(muxer, &options);
    const int refused = av_dict_count(options);   // the options the muxer did not take
    av_dict_free(&options);
    if (code < 0)
        return failWrite(error, "cannot write the video's header", code);
    if (refused != 0)
        return fail(error, "the muxer does not take the option movflags=+faststart");
    headerWritten = true;
    return true;
}

// split -> palettegen (over every frame) -> paletteuse: the frames wait in
// the graph until the end of the sequence has made the palette.
bool VideoFile::Encoder::startPalette(std::string* error)
{
    graph = avfilter_graph_alloc();
    if (graph == nullptr)
        return fail(error, "out of memory");
    char arguments[160];
    std::snprintf(arguments, sizeof arguments, "video_size=%dx%d:pix_fmt=%d:time_base=1/100:pixel_aspect=1/1",
                  width, height, int(AV_PIX_FMT_RGB24));
    int code = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", arguments, nullptr, graph);
    if (code >= 0)
        code = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph);
    if (code < 0)
        return fail(error, "cannot set up the GIF palette", code);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (outputs == nullptr || inputs == nullptr) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return fail(error, "out of memory");
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    code = avfilter_graph_parse_ptr(graph, "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse",
                                    &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (code >= 0)
        code = avfilter_graph_config(graph, nullptr);
    if (code < 0)
        return fail(error, "cannot set up the GIF palette", code);
    return true;
}

bool VideoFile::Encoder::add(const unsigned char* rgb, std::string* error)
{
    if (failed)
        return fail(error, "the video already failed");
    if (!headerWritten && !begin(error))
        return false;
    int code = av_frame_make_writable(frame);
    if (code < 0)
        return fail(error, "out of memory", code);
    // The capture's rows run bottom to top: start at its last row and step back.
    const int rowBytes = width * 3;
    const uint8_t* top = rgb + std::size_t(height - 1) * std::size_t(rowBytes);
    if (format == VideoFormat::GIF) {
        for (int y = 0; y < height; ++y)
            std::memcpy(frame->data[0] + std::size_t(y) * std::size_t(frame->linesize[0]),
                        top - std::size_t(y) * std::size_t(rowBytes), std::size_t(rowBytes));
        // Whole hundredths, each frame's start rounded from k / fps, so
        // the delays (differences) keep the rate right on average.
        frame->pts = std::llround(double(frames) * 100.0 / fps);
        ++frames;
        code = av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (code < 0)
            return fail(error, "cannot queue the frame for the GIF palette", code);
        return pullPalettised(error);
    }
    const uint8_t* planes[1] = {top};
    const int strides[1] = {-rowBytes};
    sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize);
    frame->pts = frames++;
    return encode(frame, error);
}

// Encodes the frames the palette graph has ready (none until its input ended).
bool VideoFile::Encoder::pullPalettised(std::string* error)
{
    for (;;) {
        const int code = av_buffersink_get_frame(sink, filtered);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return fail(error, "cannot make the GIF's palette", code);
        lastPts = filtered->pts;
        const bool ok = encode(filtered, error);
        av_frame_unref(filtered);
        if (!ok)
            return false;
    }
}

bool VideoFile::Encoder::encode(AVFrame* input, std::string* error)
{
    int code = avcodec_send_frame(codec, input);
    if (code < 0)
        return fail(error, "cannot encode a frame", code);
    for (;;) {
        code = avcodec_receive_packet(codec, packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return fail(error, "cannot encode a frame", code);
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        code = av_interleaved_write_frame(muxer, packet);   // takes the packet's data
        if (code < 0)
            return failWrite(error, "cannot write the video", code);
    }
}

bool VideoFile::Encoder::end(std::string* error)
{
    if (failed)
        return fail(error, "the video already failed");
    if (frames == 0)
        return fail(error, "a video needs at least one frame");
    if (format == VideoFormat::GIF) {
        int code = av_buffersrc_add_frame_flags(source, nullptr, 0);   // end of input: the palette is made
        if (code < 0)
            return fail(error, "cannot make the GIF's palette", code);
        if (!pullPalettised(error))
            return false;
        // The last frame shows until the whole sequence's time is up.
        const long long total = std::llround(double(frames) * 100.0 / fps);
        code = av_opt_set_int(muxer->priv_data, "final_delay", std::max(1LL, total - lastPts), 0);
        if (code < 0)
            return fail(error, "cannot set the GIF's last delay", code);
    }
    if (!encode(nullptr, error))
        return false;
    int code = av_write_trailer(muxer);
    trailerWritten = true;
    if (code < 0)
        return failWrite(error, "cannot complete the video", code);
    avio_flush(io);
    if (io->error < 0)
        return failWrite(error, "cannot write the video", io->error);
    if (!file.commit())
        return fail(error, file.error());
    return true;
}

VideoFile::VideoFile() = default;

VideoFile::~VideoFile() = default;

bool VideoFile::open(VideoFormat format, const std::string& path, int width, int height, double fps,
                     std::string* error)
{
    av_log_set_level(AV_LOG_ERROR);   // the encoders' statistics stay quiet; errors come back here
    encoder_ = std::make_unique<Encoder>();
    if (encoder_->start(format, path, width, height, fps, error))
        return true;
    encoder_.reset();
    return false;
}

bool VideoFile::addFrame(const unsigned char* rgb, std::string* error)
{
    if (encoder_ == nullptr) {
        if (error != nullptr)
            *error = "no video is open";
        return false;
    }
    return encoder_->add(rgb, error);
}

bool VideoFile::finish(std::string* error)
{
    if (encoder_ == nullptr) {
        if (error != nullptr)
            *error = "no video is open";
        return false;
    }
    const bool ok = encoder_->end(error);
    encoder_.reset();
    return ok;
}

void VideoFile::abandon()
{
    encoder_.reset();
}
