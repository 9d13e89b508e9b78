// The video formats and their limits, with nothing to link: option checks
// use them without the encoder.
#pragma once

enum class VideoFormat { MP4, WEBM, GIF };

// H.264 and VP9 in 4:2:0 need even sides.
inline bool videoNeedsEvenSize(VideoFormat format)
{
    return format != VideoFormat::GIF;
}

// FFmpeg takes a picture only when (width + 128) x (height + 128) stays
// under 2^31 / 8 (its image size check, with a margin for the codecs'
// padding): 16384 x 12000 is a video, 16384 x 16384 is not.
inline bool videoSizeFits(int width, int height)
{
    return (long long)(width + 128) * (long long)(height + 128) < 0x7fffffffLL / 8;
}

// GIF frame delays are whole hundredths of a second and players stretch
// delays under two hundredths, so a GIF plays at most 50 frames a second.
const double kMaxGifFps = 50;

// A GIF's frames wait in memory until the whole sequence's palette is
// made: at most this many bytes of them (3 a pixel).
const double kMaxGifFrameBytes = 2.0 * 1024 * 1024 * 1024;
