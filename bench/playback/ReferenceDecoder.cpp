/*
 * Decodes a clip on its own thread with FFmpeg, converting every video picture to NV12 in a ring
 * of kSlots buffers; audio is decoded to 16-bit samples that are then discarded. The decoding
 * thread waits for a free slot, fills it outside the lock and publishes it with Commit. The
 * consumer calls Due with a clock in microseconds since the first picture, reads the returned
 * buffer, then calls Release to free that slot and all earlier ones. Start must succeed before the
 * other calls; Stop wakes the decoding thread and joins it.
 */
#include "ReferenceDecoder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Three nice levels below the process, as a player's decoding threads run.
void LowerThisThread() {
    // Example: in a process at nice 0 the thread goes to nice 3; at 18 the result is capped at 19,
    // the lowest priority.
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(base + 3, 19));
}

}  // namespace

// Owns every FFmpeg object of one clip, and its destructor frees them all; FFmpeg's free calls
// accept null, so a Start that failed partway still cleans up.
struct CReferenceDecoder::Media {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1, audioStream = -1;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    std::vector<std::uint8_t> pcm;

    ~Media() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }

    AVCodecContext* OpenCodec(int stream, int threads) {
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) return nullptr;
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context) return nullptr;
        context->thread_count = threads;
        // On a failed copy or open, avcodec_free_context frees the context and sets it to null, so
        // the caller gets null rather than a half-opened codec.
        if (avcodec_parameters_to_context(context, parameters) < 0 ||
            avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
        }
        return context;
    }
};

void CReferenceDecoder::MediaDeleter::operator()(Media* media) const { delete media; }

CReferenceDecoder::~CReferenceDecoder() { Stop(); }

bool CReferenceDecoder::Start(const std::string& path) {
    m_media.reset(new Media);
    Media& media = *m_media;
    if (avformat_open_input(&media.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(media.format, nullptr) < 0) {
        std::fprintf(stderr, "reference: cannot read %s\n", path.c_str());
        return false;
    }
    media.videoStream = av_find_best_stream(media.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    media.audioStream = av_find_best_stream(media.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // FFmpeg's decoding threads start in avcodec_open2 and take the opening thread's
    // nice value: opened on a thread below the loop's, as the decoding thread itself runs,
    // they leave the loop and the GL driver's threads first call on the cores.
    std::thread([&] {
        LowerThisThread();
        // FFmpeg's own choice of thread count (0), as the program's decoder makes it.
        if (media.videoStream >= 0) media.video = media.OpenCodec(media.videoStream, 0);
    }).join();
    if (!media.video) {
        std::fprintf(stderr, "reference: no video to decode in %s\n", path.c_str());
        return false;
    }
    // The audio decoder gets one thread and is opened on the calling thread, at that thread's nice
    // value.
    if (media.audioStream >= 0) media.audio = media.OpenCodec(media.audioStream, 1);
    m_width = media.video->width;
    m_height = media.video->height;
    // With alignment 1 an NV12 picture is width × height luma bytes plus half as many interleaved
    // chroma bytes: 1920 × 1080 gives 3,110,400 bytes per slot.
    m_pictureBytes =
        static_cast<std::size_t>(av_image_get_buffer_size(AV_PIX_FMT_NV12, m_width, m_height, 1));
    for (auto& slot : m_slots) slot.resize(m_pictureBytes);
    // The decoding thread starts only after every slot is sized, because it writes into slots
    // without holding the lock.
    m_thread = std::thread(&CReferenceDecoder::Run, this);
    return true;
}

void CReferenceDecoder::Stop() {
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the lock and then notifying wakes a decoding thread that is
        // blocked waiting for a free slot, so the join can finish; a second Stop finds the thread
        // already joined.
        m_stopping = true;
    }
    m_freed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

// Returns an empty Picture when nothing unreleased has been written. While m_taken is negative,
// the oldest picture is handed out whatever the clock says. After that, nothing is returned until
// the oldest picture is due, and then the newest due one is taken. Example: with pictures 4–6 at
// 0, 33 and 66 ms past the first picture and clockUs 70000, picture 6 is picked and 4 and 5 count
// as skipped.
CReferenceDecoder::Picture CReferenceDecoder::Due(std::int64_t clockUs) {
    std::lock_guard lock(m_mutex);
    if (m_released >= m_written) return {};
    auto due = [&](std::int64_t number) { return m_pts[number % kSlots] - m_firstPts <= clockUs; };
    std::int64_t pick = m_released;
    if (m_taken >= 0) {
        if (!due(pick)) return {};
        while (pick + 1 < m_written && due(pick + 1)) ++pick;
    }
    m_skipped += pick - m_released;
    m_taken = pick;
    return {m_slots[pick % kSlots].data(), pick, m_pts[pick % kSlots]};
}

void CReferenceDecoder::Release(std::int64_t number) {
    {
        std::lock_guard lock(m_mutex);
        // Passing n frees every picture numbered below n. A number at or below what is already
        // released is ignored, and a larger one is clamped to what has been written; the notify
        // lets the decoder refill the freed slots.
        if (number > m_released) m_released = std::min(number, m_written);
    }
    m_freed.notify_all();
}

bool CReferenceDecoder::Finished() {
    std::lock_guard lock(m_mutex);
    // True only once the decoding thread has ended and the consumer has released every picture it
    // wrote.
    return m_ended && m_released == m_written;
}

void CReferenceDecoder::Commit(std::int64_t number, std::int64_t ptsUs) {
    std::lock_guard lock(m_mutex);
    // The time is stored before m_written grows past number, so Due never reads a slot's time
    // before it is set; picture 0 also sets the time Due measures from.
    m_pts[number % kSlots] = ptsUs;
    if (number == 0) m_firstPts = ptsUs;
    m_written = number + 1;
}

void CReferenceDecoder::Run() {
    LowerThisThread();
    Media& media = *m_media;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVRational videoBase = media.format->streams[media.videoStream]->time_base;

    // One picture: converted into the next free slot, then committed.
    auto takePicture = [&]() -> bool {
        std::int64_t number = 0;
        {
            std::unique_lock lock(m_mutex);
            // Waits until fewer than kSlots pictures are unreleased, so the slot written next can
            // never hold one the consumer may still be reading; Stop also ends the wait.
            m_freed.wait(lock, [&] { return m_stopping || m_written - m_released < kSlots; });
            if (m_stopping) return false;
            number = m_written;
        }
        // The slot is filled after the lock is dropped; Due cannot see it until Commit raises
        // m_written.
        std::uint8_t* target = m_slots[number % kSlots].data();
        media.scaler = sws_getCachedContext(
            media.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            m_width, m_height, AV_PIX_FMT_NV12, SWS_BICUBIC, nullptr, nullptr, nullptr);
        std::uint8_t* planes[4] = {};
        int pitches[4] = {};
        av_image_fill_arrays(planes, pitches, target, AV_PIX_FMT_NV12, m_width, m_height, 1);
        // Conversion runs only when the frame still has the size the decoder was opened with.
        if (media.scaler && frame->width == m_width && frame->height == m_height) {
            sws_scale(media.scaler, frame->data, frame->linesize, 0, frame->height, planes,
                      pitches);
        }
        // The best-effort timestamp is rescaled to microseconds: 180000 in a 1/90000 time base
        // becomes 2,000,000. A frame without a timestamp is stamped 0.
        const std::int64_t stamp =
            frame->best_effort_timestamp == AV_NOPTS_VALUE
                ? 0
                : av_rescale_q(frame->best_effort_timestamp, videoBase, AVRational{1, 1000000});
        Commit(number, stamp);
        return true;
    };
    auto takeSound = [&]() {
        // The resampler is built from the first audio frame and converts to interleaved signed
        // 16-bit at the same layout and rate. If it cannot be made, that frame is dropped and the
        // next one tries again.
        if (!media.resampler) {
            swr_alloc_set_opts2(&media.resampler, &frame->ch_layout, AV_SAMPLE_FMT_S16,
                                frame->sample_rate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr);
            if (media.resampler && swr_init(media.resampler) < 0) swr_free(&media.resampler);
            if (!media.resampler) return;
        }
        const int channels = frame->ch_layout.nb_channels;
        // Two bytes per sample per channel plus 64 spare bytes: 1024 stereo samples need 4160
        // bytes. Each frame's output overwrites the last and is never read.
        media.pcm.resize(static_cast<std::size_t>(frame->nb_samples) * channels * 2 + 64);
        std::uint8_t* out = media.pcm.data();
        swr_convert(media.resampler, &out, frame->nb_samples,
                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    };
    // Sends a packet (null: the end) and takes every frame the codec has ready.
    auto decode = [&](AVCodecContext* codec, const AVPacket* input, bool video) -> bool {
        // A packet the codec refuses is dropped and decoding goes on; the null end packet still
        // drains the remaining frames even if sending it fails.
        if (avcodec_send_packet(codec, input) < 0 && input) return true;
        while (avcodec_receive_frame(codec, frame) >= 0) {
            const bool going = video ? takePicture() : (takeSound(), true);
            av_frame_unref(frame);
            // A false from takePicture means Stop was called; it ends both this drain and the read
            // loop.
            if (!going) return false;
        }
        return true;
    };

    bool going = true;
    while (going && av_read_frame(media.format, packet) >= 0) {
        if (packet->stream_index == media.videoStream) {
            going = decode(media.video, packet, true);
        } else if (media.audio && packet->stream_index == media.audioStream) {
            going = decode(media.audio, packet, false);
        }
        av_packet_unref(packet);
    }
    // At the end of input the video decoder is flushed first and then the audio one; neither flush
    // runs after a stop.
    if (going) going = decode(media.video, nullptr, true);
    if (going && media.audio) decode(media.audio, nullptr, false);
    av_frame_free(&frame);
    av_packet_free(&packet);
    // m_ended is set under the lock so that Finished reads it consistently with m_written.
    std::lock_guard lock(m_mutex);
    m_ended = true;
}
