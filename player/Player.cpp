#include "player/Player.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

extern "C" {
#include <libavutil/time.h>
}

#include "player/Microseconds.h"
#include "win32/Kernel.h"

int g_FrameAlignment = 32;

namespace {

std::string ErrorText(int error) {
    char text[256] = {};
    av_strerror(error, text, sizeof(text));
    return text;
}

// The container's duration after the probe, else the longest of its streams', else 0
// (unknown).
int64_t ProbedDuration(const AVFormatContext* context) {
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) return context->duration;
    int64_t longest = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
        longest =
            std::max(longest, av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    return longest;
}

// The file's length from its first stamp `start`, 0 when unknown. A duration that the
// header gives (known as soon as the file is open, as in Matroska and MP4) runs from
// the container's time 0, so a late first stamp is taken off it; one that FFmpeg works
// out from the stamps when the header has none (transport streams) already runs from
// the first stamp.
int64_t PlayableLength(const AVFormatContext* context, int64_t headerDuration, int64_t start) {
    if (headerDuration == AV_NOPTS_VALUE) return ProbedDuration(context);
    if (headerDuration <= 0) return 0;
    return start > 0 && headerDuration > start ? headerDuration - start : headerDuration;
}

}  // namespace

// FFmpeg 5 registers its formats and codecs by itself: nothing to do before the first player.
CPlayer::CPlayer() {
    m_videoQueue.name = "vq";
    m_audioQueue.name = "aq";
}

CPlayer::~CPlayer() { Destroy(); }

void CPlayer::ChangeState(int newState) { ChangeStateFrom({}, newState); }

bool CPlayer::ChangeStateFrom(std::initializer_list<int> from, int newState, const char* line) {
    const auto allowed = [&](int state) {
        return from.size() == 0 || std::find(from.begin(), from.end(), state) != from.end();
    };
    if (m_stateOwner.load() == std::this_thread::get_id()) {
        // Asked from inside the listener's call: it follows the change being made.
        const int after = m_deferredStates.empty() ? m_enteringState : m_deferredStates.back();
        if (!allowed(after)) return false;
        if (line) std::cerr << line << std::endl;
        m_deferredStates.push_back(newState);
        return true;
    }
    std::lock_guard lock(m_stateMutex);
    if (!allowed(m_state)) return false;
    if (line) std::cerr << line << std::endl;
    // Cleared however the loop is left (a listener may throw).
    struct Holder {
        std::atomic<std::thread::id>& owner;
        explicit Holder(std::atomic<std::thread::id>& o) : owner(o) {
            owner = std::this_thread::get_id();
        }
        ~Holder() { owner = std::thread::id(); }
    } holder(m_stateOwner);
    for (;;) {
        const int oldState = m_state;
        m_enteringState = newState;
        std::cerr << "Change state " << oldState << " -> " << newState << "\n";
        if (IPlayerListener* listener = m_listener.load()) {
            listener->OnStateChanged(this, oldState, newState);
        }
        m_state = newState;
        if (m_deferredStates.empty()) return true;
        newState = m_deferredStates.front();
        m_deferredStates.pop_front();
    }
}

void CPlayer::SetListener(IPlayerListener* listener) {
    std::lock_guard lock(m_stateMutex);
    m_listener = listener;
}

void CPlayer::ReportError(PlayerException error) {
    if (IPlayerListener* listener = m_listener.load()) {
        if (!listener->OnError(this, error)) Destroy();
        return;
    }
    Destroy();
    throw error;
}

bool CPlayer::Open(const char* utf8Path) {
    // A file left half open by an earlier failure is closed as well.
    if (m_opened || m_formatContext) {
        if (m_opened) std::cerr << "Loading video while opened\n";
        Destroy();
    }
    m_opened = false;
    m_videoQueue.Flush();
    m_videoQueue.m_aborted = false;
    m_audioQueue.Flush();
    m_audioQueue.m_aborted = false;
    m_frameChain.Reset();
    m_frameChain.ClearAbort();
    m_stopVideo = false;
    m_stopAudio = false;
    m_stopDataSource = false;
    // A seek of the previous file that its data-source thread never carried out.
    m_seekPending = false;
    m_videoEndSerial = -1;
    m_audioEndSerial = -1;
    m_lastHandOver = 0;
    m_lastCommit = 0;
    // A file that cannot be opened has no length; none is kept from the file before.
    m_duration = 0;

    ChangeState(STATE_OPENING);
    m_path = utf8Path;

    // Only a regular file is handed to FFmpeg: opening a FIFO or a device may block
    // until someone else acts, and this runs on the main thread.
    std::error_code status;
    const std::filesystem::file_type type = std::filesystem::status(utf8Path, status).type();
    if (status || type != std::filesystem::file_type::regular) {
        const std::string reason =
            status ? ErrorText(AVERROR(status.value())) : "Not a regular file";
        ReportError(PlayerException(ERR_OPEN_FILE, "Error opening file: " + reason));
        return false;
    }
    int result = avformat_open_input(&m_formatContext, utf8Path, nullptr, nullptr);
    if (result < 0) {
        ReportError(PlayerException(ERR_OPEN_FILE, "Error opening file: " + ErrorText(result)));
        return false;
    }
    // Set before the probe, which may fail: a file that cannot be played then shows its
    // own length (or none).
    const int64_t headerDuration = m_formatContext->duration;
    m_duration = headerDuration > 0 ? headerDuration : 0;
    result = avformat_find_stream_info(m_formatContext, nullptr);
    if (result < 0) {
        ReportError(
            PlayerException(ERR_STREAM_INFO, "Failed to get stream info: " + ErrorText(result)));
        return false;
    }
    // The first stamp is known once the streams are probed, and the length counts from it.
    m_startTime = m_formatContext->start_time == AV_NOPTS_VALUE ? 0 : m_formatContext->start_time;
    m_duration = PlayableLength(m_formatContext, headerDuration, m_startTime);
    av_dump_format(m_formatContext, 0, utf8Path, 0);

    m_videoStreamIndex = -1;
    m_audioStreamIndex = -1;
    for (unsigned i = 0; i < m_formatContext->nb_streams; ++i) {
        const AVMediaType type = m_formatContext->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && m_videoStreamIndex < 0) m_videoStreamIndex = i;
        if (type == AVMEDIA_TYPE_AUDIO && m_audioStreamIndex < 0) m_audioStreamIndex = i;
    }
    if (m_videoStreamIndex < 0) {
        ReportError(PlayerException(ERR_NO_VIDEO_STREAM, "No video stream found: "));
        std::cerr << "No video stream found" << std::endl;
        return false;
    }
    if (!OpenVideoCodec()) {
        ReportError(PlayerException(ERR_OPEN_VIDEO_STREAM, "Failed to open video stream: "));
        return false;
    }
    if (m_audioStreamIndex >= 0) {
        OpenAudio();
        if (!m_formatContext) return false;
    }

    m_videoThread = std::make_unique<std::thread>(&CPlayer::ProcessVideo, this);
    if (m_audioStreamIndex >= 0) {
        m_audioThread = std::make_unique<std::thread>(&CPlayer::ProcessAudio, this);
    }
    m_dataSourceThread = std::make_unique<std::thread>(&CPlayer::DataSource, this);
    ChangeState(STATE_OPENING);
    m_opened = true;
    return true;
}

bool CPlayer::OpenVideoCodec() {
    const AVStream* stream = m_formatContext->streams[m_videoStreamIndex];
    m_videoCodec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!m_videoCodec) {
        ReportError(PlayerException(ERR_UNSUPPORTED_VIDEO_CODEC, "Unsupported video codec"));
        return false;
    }
    m_videoCodecContext = avcodec_alloc_context3(m_videoCodec);
    if (m_videoCodecContext) {
        avcodec_parameters_to_context(m_videoCodecContext, stream->codecpar);
        m_videoCodecContext->pkt_timebase = stream->time_base;
        // FFmpeg picks the number of decoding threads for the machine and the codec, as
        // its own command does; their lower priority (below) is what keeps them from
        // holding up the frame.
        m_videoCodecContext->thread_count = 0;
    }
    // FFmpeg starts its decoding threads inside avcodec_open2, and they take the priority
    // of the thread that starts them: opened on a thread below normal, they decode beside
    // the frame (the main thread and the renderer's threads) without holding it up.
    int opened = -1;
    if (m_videoCodecContext) {
        std::thread([&] {
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
            opened = avcodec_open2(m_videoCodecContext, m_videoCodec, nullptr);
        }).join();
    }
    // A decoder without a picture size cannot be laid out in the ring (no alignment
    // divides a width of 0): it counts as a codec that did not open.
    if (opened < 0 || m_videoCodecContext->width <= 0 || m_videoCodecContext->height <= 0) {
        ReportError(PlayerException(ERR_OPEN_VIDEO_CODEC, "Failed to open video codec"));
        return false;
    }
    m_videoWidth = m_videoCodecContext->width;
    m_videoHeight = m_videoCodecContext->height;
    ComputeAlignment(m_videoWidth);
    if (IPlayerListener* listener = m_listener.load()) {
        listener->OnVideoSize(this, m_videoWidth, m_videoHeight);
    }
    AllocateFrameBuffers(m_videoWidth, m_videoHeight);
    return true;
}

bool CPlayer::Destroy() {
    std::cerr << "Destroying player\n";
    ChangeState(STATE_DESTROYING);
    if (m_videoThread) {
        m_stopVideo = true;
        m_videoQueue.Abort();
        m_frameChain.Abort();
        m_videoThread->join();
        m_videoThread.reset();
    }
    std::cerr << "Video thread joined\n";
    if (m_audioThread) {
        m_stopAudio = true;
        m_audioQueue.Abort();
        m_audioThread->join();
        m_audioThread.reset();
    }
    std::cerr << "Audio thread joined\n";
    if (m_dataSourceThread) {
        m_stopDataSource = true;
        m_dataSourceThread->join();
        m_dataSourceThread.reset();
    }
    std::cerr << "Decoder thread joined\n";
    // The sound output and decoder go whether or not the sound got as far as
    // playing, so that a half-opened output is not left behind.
    if (m_sourceVoice) {
        m_sourceVoice->DestroyVoice();
        m_sourceVoice = nullptr;
    }
    if (m_xaudio2) {
        m_xaudio2->Release();  // takes the mastering voice with it
        m_xaudio2 = nullptr;
    }
    m_masteringVoice = nullptr;
    m_voiceStarted = false;
    FreeAudioBlocks();
    avcodec_free_context(&m_audioCodecContext);
    avcodec_free_context(&m_videoCodecContext);
    avformat_close_input(&m_formatContext);
    m_firstFrameShown = false;
    m_shownContents = 0;
    m_playing = false;
    m_clock = 0;
    m_opened = false;
    ChangeState(STATE_CLOSED);
    return true;
}

void CPlayer::Play() {
    if (m_state == STATE_FINISHED) Open(m_path.c_str());
    if (!m_opened) return;
    {
        std::lock_guard lock(m_voiceMutex);
        m_playing = true;
        if (m_sourceVoice) m_sourceVoice->Start(0, 0);
        m_voiceStarted = true;
    }
    m_lastTick = av_gettime_relative();
    std::cerr << "Play\n";
}

void CPlayer::Pause() {
    if (!m_opened) return;
    std::lock_guard lock(m_voiceMutex);
    m_playing = false;
    if (m_sourceVoice) m_sourceVoice->Stop(0, 0);
    m_voiceStarted = false;
}

void CPlayer::TogglePause() {
    if (m_playing) {
        Pause();
    } else {
        Play();
    }
}

void CPlayer::Stop() {
    {
        std::lock_guard lock(m_voiceMutex);
        m_playing = false;
        if (m_sourceVoice) m_sourceVoice->Stop(0, 0);
        m_voiceStarted = false;
    }
    ChangeState(STATE_FINISHED);
}

bool CPlayer::IsPlaying() const { return m_playing && m_state == STATE_PREPARED; }

void CPlayer::SetPlaylist(const std::vector<std::string>& files) {
    // An empty list has no first entry to open: the playlist and the file stay as they are.
    if (files.empty()) return;
    m_playlist = files;
    Open(m_playlist[0].c_str());
    Play();
}

int64_t CPlayer::PlaybackTime(int64_t stamp, AVRational timeBase) const {
    return AddMicroseconds(av_rescale_q(stamp, timeBase, AVRational{1, 1000000}), -m_startTime);
}

std::string CPlayer::FormatTime(int64_t microseconds) {
    const int64_t minutes = microseconds / 60000000;
    const int64_t seconds = (microseconds / 1000000) % 60;
    std::ostringstream text;
    text.fill('0');
    text.width(2);
    text << minutes << ":";
    text.width(2);
    text << seconds;
    return text.str();
}
