#pragma once

// The one place where the libav versions this program builds against (FFmpeg 5.1 on Debian 12,
// 6.1 and later elsewhere) differ in the calls the media layer makes.

struct AVStream;
struct AVFrame;

namespace veradon::libav {

// The display matrix of a stream (nine 16.16 fixed-point values), or nullptr when it has none.
// FFmpeg 5.1 keeps it in the stream's side data, 6.1+ in the codec parameters' coded side data.
const int* displayMatrix(const AVStream* stream);

// Whether the decoder marked the frame as possibly corrupt.
bool frameIsCorrupt(const AVFrame* frame);

// Whether the frame is a keyframe: no picture before it is needed to decode it.
bool frameIsKey(const AVFrame* frame);

// How long the frame is shown, in the stream's time base; 0 when unknown.
long long frameDuration(const AVFrame* frame);

} // namespace veradon::libav
