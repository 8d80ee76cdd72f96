#pragma once
// The reference's decode of the clip, written apart from the player: one thread reads
// the file, decodes the video (FFmpeg's own frame threads, as many as it picks) and the
// sound (converted to interleaved 16-bit PCM and dropped), and converts each picture to
// NV12 at its own size (bicubic, as a player must) into a ring of five buffers. The
// loop takes the picture due at its clock; the thread waits while the ring is full.
// The thread and FFmpeg's run three nice levels below the process, as the program's
// decoding threads do.
//
// Threads: Start, Due, Release and Stop belong to the loop's thread; the decoding
// thread only fills the ring. The ring's counters and stamps are guarded by one mutex;
// a committed buffer's bytes are the loop's until Release.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CReferenceDecoder {
public:
    struct Picture {
        const std::uint8_t* nv12 = nullptr;  // width x height luma, then the U/V pairs
        std::int64_t number = -1;            // running number from 0
        std::int64_t ptsUs = 0;
    };

    CReferenceDecoder() = default;
    ~CReferenceDecoder();
    CReferenceDecoder(const CReferenceDecoder&) = delete;
    CReferenceDecoder& operator=(const CReferenceDecoder&) = delete;

    // Opens the clip and starts the thread; false (with a line on stderr) on failure.
    bool Start(const std::string& path);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The newest committed picture whose time has come at `clockUs` (counted from the
    // first picture's stamp), passing over older ones; the first picture is due at once.
    // Null number (-1) when nothing is committed yet.
    Picture Due(std::int64_t clockUs);
    // The pictures before `number` are no longer needed.
    void Release(std::int64_t number);
    // Every picture of the file has been committed and taken up to the last.
    bool Finished();
    // Pictures the loop passed over without taking them.
    std::int64_t Skipped() const { return m_skipped; }
    void Stop();

private:
    static constexpr int kSlots = 5;
    void Run();
    void Commit(std::int64_t number, std::int64_t ptsUs);

    struct Media;
    struct MediaDeleter {
        void operator()(Media* media) const;
    };
    std::unique_ptr<Media, MediaDeleter> m_media;
    int m_width = 0, m_height = 0;
    std::size_t m_pictureBytes = 0;
    std::array<std::vector<std::uint8_t>, kSlots> m_slots;
    std::array<std::int64_t, kSlots> m_pts{};

    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::int64_t m_written = 0;   // pictures committed
    std::int64_t m_released = 0;  // pictures before this one are free
    std::int64_t m_taken = -1;    // the newest picture handed to the loop
    std::int64_t m_firstPts = 0;
    bool m_ended = false;
    bool m_stopping = false;
    std::int64_t m_skipped = 0;
    std::thread m_thread;
};
