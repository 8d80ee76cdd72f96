#pragma once
// The playback engine: one local video file at a time, read on a data-source
// thread into two packet queues, decoded on a video and an audio thread, pictures
// converted to NV12 on a conversion thread into a ring of five frame buffers, sound
// played through one XAudio2 source voice, and the owner told through a listener.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <initializer_list>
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
#include "player/VideoSurface.h"
#include "xaudio2/XAudio2.h"

class CConversionStage;
struct SwsContext;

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

// The application reads and writes several members directly (state, playing flag,
// clock, duration, seeking flag, source voice, playlist, listener), so they are public.
//
// Threads and what they may call:
// - The main thread owns the file: Open, Destroy, Play, TogglePause, Stop, the seeks,
//   SetVolume and SetPlaylist run there only. Open creates the decoder contexts, the
//   sound engine, its voices and the threads; Destroy joins the threads and only then
//   releases the rest, so every player thread may use them for as long as it runs.
// - The main thread calls UpdateSurface too, once a frame (every frame runs there, a
//   menu's included); never while Open or Destroy runs.
// - The data-source thread reads the file, carries out seeks and declares the end.
// - The video and audio decoder threads take packets from their queues.
// - The conversion thread converts each decoded picture into the ring's write slot
//   and commits it, while the video decoder thread decodes the next one. The video
//   decoder thread starts it and joins it before it ends itself; it hands pictures
//   over through the stage (CConversionStage) and waits for it to drain before it
//   declares the end of the input and before it flushes the decoder for a seek.
// - The listener is called on the thread that caused the call, and must not wait for
//   another thread of the player inside OnStateChanged (that thread may be waiting to
//   change the state itself) nor close the player from there.
// Members marked atomic below are shared between threads without a lock; a member
// not marked is written only while no player thread runs, or by one thread only.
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
    // At the end of the input, how long a committed picture may wait untaken while
    // playing, counted from the last picture committed or taken, before the file is
    // declared finished without waiting for its last pictures.
    static constexpr int HANDOVER_STALL_MS = 2000;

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

    // The thread-safe packet list from the data-source thread (the producer) to one
    // decoder thread (the consumer). Every member is guarded by m_mutex; Put, PutFlush,
    // Flush and Abort are safe from any thread; Get is the consumer's only.
    class PacketQueue : public Nameable {
    public:
        PacketQueue() = default;
        ~PacketQueue() override;
        PacketQueue(const PacketQueue&) = delete;
        PacketQueue& operator=(const PacketQueue&) = delete;

        // Takes over the packet's references; null queues an empty data packet, which
        // tells the decoder that the input has ended. The producer signals m_notEmpty
        // itself afterwards.
        void Put(AVPacket* packet);
        // Queues the seek marker and wakes a waiting consumer.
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

    // One slot's picture buffer: an NV12 picture of the video's size, laid out by
    // FFmpeg with an alignment that divides the width, so its luma pitch is `width`.
    struct FrameBuffer {
        struct Free {
            void operator()(uint8_t* bytes) const { std::free(bytes); }
        };
        // From calloc: zeroed, yet a large buffer's pages come zeroed from the system
        // unwritten, so that a ring at 5760 x 2880 costs nothing until pictures fill it.
        std::unique_ptr<uint8_t[], Free> data;
        int width = 0;
        int size = 0;
    };

    // The bookkeeping of the ring of five pictures between the conversion thread (the
    // writer) and the frame tick (the reader); the data-source thread resets it after a
    // seek and asks whether every picture was taken. Counters, indices and stamps are
    // guarded by m_mutex; the picture bytes are not: the writer fills only the write
    // slot, the reader reads only the slot it picked, until ReleaseRead.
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
        // Every committed picture has been handed to the reader (the newest is, or
        // was, on screen), or nothing was committed.
        bool AllTaken();

        int m_capacity = FRAME_CHAIN_SIZE;
        int m_readIndex = 0;
        int m_writeIndex = 0;
        int m_readCounter = -1;
        int m_writeCounter = 0;
        int m_skip = 0;
        std::mutex m_mutex;
        std::condition_variable m_cond;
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
    // Pauses a player with a file open; never starts playback.
    void Pause();
    void TogglePause();
    void Stop();
    bool IsPlaying() const;
    void SetPlaylist(const std::vector<std::string>& files);

    void Seek(int64_t targetUs);
    void SeekToFraction(float fraction);
    void SeekForward(double seconds);
    void SeekBackward(double seconds);

    // The frame tick: hands the picture due at the clock to the surface; true when it
    // took one from the ring, even the one the surface already holds, which is not
    // uploaded again.
    bool UpdateSurface(IVideoSurface* surface);
    void SetVolume(float volume);
    // Replaces the listener; a state change whose listener call is in flight on
    // another thread ends first (state changes call it under the state lock).
    void SetListener(IPlayerListener* listener);

    static std::string FormatTime(int64_t microseconds);
    std::string GetCurrentTimeString() const { return FormatTime(m_clock); }
    std::string GetDurationString() const { return FormatTime(m_duration); }
    static int ComputeAlignment(int width);
    void AllocateFrameBuffers(int width, int height);

    // Reports and stores a transition. Transitions are serialised: each one is heard
    // against the state that the one before it left, from whichever thread.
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
    // The sound output belongs to the main thread: OpenAudio makes the engine, the
    // voices and the buffer blocks, Destroy releases them after joining the threads.
    // The voice's calls are safe from any thread while it lives (the XAudio2 layer
    // serialises them): the audio thread feeds and polls it, the data-source thread
    // asks whether it has played out, the main thread starts, stops and turns it.
    IXAudio2* m_xaudio2 = nullptr;
    IXAudio2MasteringVoice* m_masteringVoice = nullptr;
    WAVEFORMATEX m_waveFormat{};
    IXAudio2SourceVoice* m_sourceVoice = nullptr;
    AVCodecContext* m_audioCodecContext = nullptr;
    const AVCodec* m_audioCodec = nullptr;
    // The audio thread's alone while it runs (carried from one file's thread to the next).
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
    // Playback times in microseconds count from the file's start, its first time stamp
    // (m_startTime, in the file's own time; 0 when the file has none): pictures, the
    // sound's clock and seek targets alike, so a file whose stamps start late plays from
    // its first picture. m_duration is the length from that start (0 when unknown).
    // m_startTime is written by Open before the threads start, and read by them.
    std::atomic<int64_t> m_clock{0};
    std::atomic<int64_t> m_duration{0};
    int64_t m_startTime = 0;
    // Replaced through SetListener; read on the threads that report.
    std::atomic<IPlayerListener*> m_listener{nullptr};
    std::atomic<bool> m_seekPending{false};
    std::atomic<int64_t> m_seekTarget{0};
    std::atomic<int64_t> m_seekRelative{0};
    // Main thread only.
    std::vector<std::string> m_playlist;
    std::string m_path;
    std::atomic<double> m_audioClock{0.0};
    // The queue serial whose end-of-input marker each decoder has worked through:
    // everything it decoded from the input has been handed on (committed to the ring,
    // or submitted to the voice). -1 until the first end of each file.
    std::atomic<int> m_videoEndSerial{-1};
    std::atomic<int> m_audioEndSerial{-1};
    // av_gettime_relative() at the frame tick's last hand-over (an upload, or the
    // picture on screen found due again), and at the conversion thread's last commit
    // into the ring; 0 for none in the current file.
    std::atomic<int64_t> m_lastHandOver{0};
    std::atomic<int64_t> m_lastCommit{0};
    // The frame thread's: the contents stamp of the surface the last upload wrote,
    // 0 for none. A surface made anew or written by anyone else has another stamp.
    std::uint64_t m_shownContents = 0;

private:
    // ChangeState when the current state is one of `from` (any state when empty);
    // `line`, when given, goes to the error log right before the change's own line.
    // False when the state was another.
    bool ChangeStateFrom(std::initializer_list<int> from, int newState, const char* line = nullptr);
    bool OpenVideoCodec();
    void OpenAudio();
    void FreeAudioBlocks();
    void DataSource();
    // At the end of the input: whether what the file still had has been presented.
    // `heldUntil` is when playback was last seen paused (0 for never).
    bool EndPresented(int64_t heldUntil);
    // A stream's time stamp in playback microseconds.
    int64_t PlaybackTime(int64_t stamp, AVRational timeBase) const;
    void ProcessVideo();
    // The video decoder thread's loop: decodes and hands each picture to the stage;
    // returns on an abort or a stop request.
    void DecodePictures(CConversionStage& stage, AVFrame& decoded, QueuedPacket& current);
    // On the conversion thread: converts the picture into the ring's write slot
    // (`output` is a work frame pointed into it), stamps it and commits it.
    void CommitPicture(SwsContext*& converter, AVFrame& output, AVFrame& picture,
                       AVRational timeBase);
    void ProcessAudio();

    // One transition at a time: held from the read of the old state to the store of the
    // new one, the listener's call included. m_stateOwner is the thread holding it, so
    // that a transition asked for from inside the listener's call is queued
    // (m_deferredStates) and carried out after the current one, not deadlocked.
    std::mutex m_stateMutex;
    std::atomic<std::thread::id> m_stateOwner{};
    int m_enteringState = STATE_CLOSED;
    std::deque<int> m_deferredStates;
    // The voice's run state: m_playing's changes by the transport calls, the voice's
    // Start and Stop and m_voiceStarted go together under it, so that the audio
    // thread's start of a voice that playback wants cannot follow a pause.
    std::mutex m_voiceMutex;
};
