#pragma once
// The playback engine: one local video file at a time, read on a data-source
// thread into two packet queues, decoded on a video and an audio thread, pictures
// converted to NV12 into a ring of five frame buffers, sound played through one
// XAudio2 source voice, and the owner told through a listener.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "player/PlayerException.h"
#include "xaudio2/XAudio2.h"

class CTexture;

// Base of the named objects: every log line of a queue begins with its name.
struct Nameable {
    virtual ~Nameable() = default;
    std::string name;
};

// One output device as XAudio2 lists it.
struct AudioDevice {
    std::wstring deviceId;
    std::wstring displayName;
};

// Lists the engine's output devices: S_FALSE with nothing added when there is none;
// a device whose details cannot be read is skipped.
HRESULT EnumerateAudioDevices(IXAudio2* engine, std::vector<AudioDevice>& devices);

// The alignment passed to FFmpeg's image functions (see CPlayer::ComputeAlignment).
extern int g_FrameAlignment;
extern bool g_AvRegisterPending;
extern int g_PlayerInstances;

// The application reads and writes several members directly (state, playing flag,
// clock, duration, seeking flag, source voice, playlist, listener), so they are public.
class CPlayer {
public:
    enum State {
        STATE_CLOSED = 0,
        STATE_OPENING = 1,
        STATE_PREPARED = 2,
        STATE_FINISHED = 4,
        STATE_DESTROYING = 5,
    };
    enum InfoCode {
        INFO_DROPPING_FRAMES = 1,
        INFO_SLOW_DECODING = 2,
    };
    enum ErrorCode {
        ERR_OPEN_FILE = 2,
        ERR_STREAM_INFO = 3,
        ERR_NO_VIDEO_STREAM = 4,
        ERR_OPEN_VIDEO_STREAM = 5,
        ERR_UNSUPPORTED_VIDEO_CODEC = 6,
        ERR_OPEN_VIDEO_CODEC = 7,
        ERR_UNSUPPORTED_AUDIO_CODEC = 8,
        ERR_OPEN_AUDIO_CODEC = 9,
    };
    enum PacketType {
        PACKET_DATA = 0,
        PACKET_FLUSH = 1,
        PACKET_ABORT = 2,
    };

    static constexpr int FRAME_CHAIN_SIZE = 5;
    static constexpr int MAX_VIDEO_QUEUE_PACKETS = 128;
    static constexpr int PLAYER_IDLE_SLEEP_MS = 10;
    static constexpr int AUDIO_BUFFER_COUNT = 4;
    static constexpr int AUDIO_BUFFER_BYTES = 16384;
    static constexpr int AUDIO_POLL_SLEEP_MS = 1;

    class IPlayerListener {
    public:
        virtual void OnStateChanged(CPlayer*, int, int) {}
        // True lets the player stay open; false makes it close the file.
        virtual bool OnError(CPlayer*, PlayerException) { return false; }
        virtual void OnInfo(CPlayer*, int, const std::string&) {}
        virtual void OnVideoSize(CPlayer*, int, int) {}

    protected:
        ~IPlayerListener() = default;
    };

    // A demuxed packet with the queue's serial at the time it was queued. The
    // packet's buffer references move with the record.
    struct QueuedPacket {
        AVPacket packet;
        int serial;
        int type;
    };

    // The thread-safe packet list from the data-source thread to one decoder thread.
    class PacketQueue : public Nameable {
    public:
        PacketQueue() = default;
        ~PacketQueue() override;
        PacketQueue(const PacketQueue&) = delete;
        PacketQueue& operator=(const PacketQueue&) = delete;

        // Takes over the packet's references; null queues an empty data packet.
        // The producer signals m_notEmpty itself afterwards.
        void Put(AVPacket* packet);
        void PutFlush();
        // Blocks until an item is there or the queue is aborted.
        QueuedPacket Get();
        void Flush();
        void Abort();
        int Serial();
        size_t Size();

        std::mutex m_mutex;
        std::condition_variable m_notEmpty;
        int m_serial = 0;
        std::deque<QueuedPacket> m_items;
        bool m_aborted = false;
    };

    // One slot's picture buffer.
    struct FrameBuffer {
        std::unique_ptr<uint8_t[]> data;
        int width = 0;
        int height = 0;
        int size = 0;
    };

    // The bookkeeping of the ring of five pictures between the video decoder (the
    // writer) and the frame tick (the reader).
    class FrameChain {
    public:
        FrameChain();
        void Reset();
        // Commits the picture in the write slot; waits while the next slot is the
        // reader's. Returns without committing on abort or after a reset.
        void CommitWrite();
        // The slot due at the clock, or -1 when nothing is committed. A slot that is
        // returned is the reader's until ReleaseRead.
        int FindFrame(int64_t clockUs, unsigned* flags);
        int FindFrameCounter(int64_t clockUs);
        void ReleaseRead();
        void Abort();
        void ClearAbort();
        int WriteIndex();
        void SetPts(int slot, int64_t pts);
        int WriteCounter();

        int m_capacity = FRAME_CHAIN_SIZE;
        int m_readIndex = 0;
        int m_writeIndex = 0;
        int m_readCounter = -1;
        int m_writeCounter = 0;
        int m_skip = 0;
        std::mutex m_mutex;
        std::condition_variable m_cond;
        unsigned m_flags = 0;
        std::vector<int64_t> m_pts;
        bool m_aborted = false;
        // The reader holds a picked slot (between FindFrame and ReleaseRead).
        bool m_reading = false;

        static int IndexOf(int counter) {
            return static_cast<int>(static_cast<uint32_t>(counter) % FRAME_CHAIN_SIZE);
        }
    };

    CPlayer();
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    bool Open(const char* utf8Path);
    bool Destroy();
    void Play();
    void TogglePause();
    void Stop();
    bool IsPlaying() const;
    void SetPlaylist(const std::vector<std::string>& files);

    void Seek(int64_t targetUs);
    void SeekToFraction(float fraction);
    void SeekForward(double seconds);
    void SeekBackward(double seconds);

    // The frame tick: uploads the picture due at the clock; true when it did.
    bool UpdateSurface(CTexture* surface);
    void SetVolume(float volume);

    static std::string FormatTime(int64_t microseconds);
    std::string GetCurrentTimeString() const { return FormatTime(m_clock); }
    std::string GetDurationString() const { return FormatTime(m_duration); }
    static int ComputeAlignment(int width);
    void AllocateFrameBuffers(int width, int height);

    void ChangeState(int newState);
    void ReportError(PlayerException error);

    std::atomic<int> m_state{STATE_CLOSED};
    std::vector<FrameBuffer> m_frameBuffers;
    FrameChain m_frameChain;
    std::atomic<bool> m_seeking{false};
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_firstFrameShown{false};
    std::atomic<bool> m_playing{false};
    AVFormatContext* m_formatContext = nullptr;
    PacketQueue m_videoQueue;
    PacketQueue m_audioQueue;
    int m_videoStreamIndex = -1;
    int m_audioStreamIndex = -1;
    AVCodecContext* m_videoCodecContext = nullptr;
    const AVCodec* m_videoCodec = nullptr;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    int m_bufferWidth = 0;
    int m_bufferHeight = 0;
    int m_frameSize = 0;
    AVPixelFormat m_outputFormat = AV_PIX_FMT_NV12;
    IXAudio2* m_xaudio2 = nullptr;
    IXAudio2MasteringVoice* m_masteringVoice = nullptr;
    WAVEFORMATEX m_waveFormat{};
    IXAudio2SourceVoice* m_sourceVoice = nullptr;
    AVCodecContext* m_audioCodecContext = nullptr;
    const AVCodec* m_audioCodec = nullptr;
    int m_currentAudioBuffer = -1;
    XAUDIO2_BUFFER m_audioBuffers[AUDIO_BUFFER_COUNT]{};
    std::atomic<bool> m_voiceStarted{false};
    std::unique_ptr<std::thread> m_dataSourceThread;
    std::unique_ptr<std::thread> m_videoThread;
    std::unique_ptr<std::thread> m_audioThread;
    std::atomic<bool> m_stopVideo{false};
    std::atomic<bool> m_stopAudio{false};
    std::atomic<bool> m_stopDataSource{false};
    std::atomic<int64_t> m_lastTick{0};
    std::atomic<int64_t> m_clock{0};
    std::atomic<int64_t> m_duration{0};
    IPlayerListener* m_listener = nullptr;
    std::atomic<bool> m_seekPending{false};
    std::atomic<int64_t> m_seekTarget{0};
    std::atomic<int64_t> m_seekRelative{0};
    std::vector<std::string> m_playlist;
    int m_playlistIndex = 0;
    std::string m_path;
    double m_audioClock = 0.0;

private:
    bool OpenVideoCodec();
    void OpenAudio();
    void FreeAudioBlocks();
    void DataSource();
    void ProcessVideo();
    void ProcessAudio();
};
