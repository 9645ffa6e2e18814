/*
 * Compile-time checks of libav's version macros choose which call or field answers each question,
 * so callers see one signature on any supported version. No state is kept; each function reads
 * just the stream or frame it is handed.
 */
#include "platform/media/LibavCompat.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace veradon::libav {

const int* displayMatrix(const AVStream* stream) {
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
    const AVPacketSideData* data = av_packet_side_data_get(stream->codecpar->coded_side_data,
                                                           stream->codecpar->nb_coded_side_data,
                                                           AV_PKT_DATA_DISPLAYMATRIX);
    // Side data shorter than nine 32-bit values counts as no matrix, so callers may read all nine.
    // The pointer returned aims into the stream's own memory and must not outlive it.
    if (!data || data->size < 9 * sizeof(int32_t)) return nullptr;
    return reinterpret_cast<const int*>(data->data);
#else
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return nullptr;
    return reinterpret_cast<const int*>(data);
#endif
}

bool frameIsCorrupt(const AVFrame* frame) {
    return (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0;
}

bool frameIsKey(const AVFrame* frame) {
#ifdef AV_FRAME_FLAG_KEY // 6.1+: key_frame is deprecated
    return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return frame->key_frame != 0;
#endif
}

long long frameDuration(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    // Zero or negative durations become 0.
    return frame->duration > 0 ? frame->duration : 0;
#else
    return frame->pkt_duration > 0 ? frame->pkt_duration : 0;
#endif
}

} // namespace veradon::libav
