#pragma once
// A listener that records what the player reports, a video surface that records
// uploads, a frame loop that ticks the player as the application's frame does, a
// reader that takes every picture from the ring as fast as they come, and a copy of
// the error log.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/time.h>
}

#include "CountOf.h"
#include "player/Player.h"
#include "player/VideoSurface.h"

namespace harness {

// The default deadline is generous: a loaded machine may take many times longer than a
// quiet one, and only a failing test waits it out.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 30.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class Listener : public CPlayer::IPlayerListener {
public:
    void OnStateChanged(CPlayer* player, int, int newState) override {
        std::lock_guard lock(m_mutex);
        // Before the state is recorded: a test that saw the state sees what the hook did.
        if (m_hook) m_hook(newState);
        states.push_back(newState);
        if (newState == CPlayer::STATE_FINISHED) {
            videoQueueAtFinish.push_back(player->m_videoQueue.Size());
        }
    }
    // Runs on the reporting thread, before the player stores the new state; it must not
    // call the listener.
    void SetHook(std::function<void(int newState)> hook) {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    bool OnError(CPlayer*, PlayerException error) override {
        std::lock_guard lock(m_mutex);
        errors.emplace_back(error.m_code, error.what());
        return false;
    }
    void OnInfo(CPlayer*, int code, const std::string&) override {
        std::lock_guard lock(m_mutex);
        infos.push_back(code);
    }
    void OnVideoSize(CPlayer*, int w, int h) override {
        std::lock_guard lock(m_mutex);
        width = w;
        height = h;
    }
    std::vector<int> States() {
        std::lock_guard lock(m_mutex);
        return states;
    }
    bool Saw(int state) {
        std::lock_guard lock(m_mutex);
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        states.clear();
        errors.clear();
        infos.clear();
    }

    std::mutex m_mutex;
    std::vector<int> states;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<int> infos;
    std::vector<size_t> videoQueueAtFinish;
    int width = 0;
    int height = 0;

private:
    std::function<void(int)> m_hook;
};

class TestSurface : public IVideoSurface {
public:
    TestSurface(int width, int height) : m_width(width), m_height(height) {}
    bool IsReadyFor(int width, int height) const override {
        return made && width == m_width && height == m_height;
    }
    void WritePicture(const void* data, int size, int pitch) override {
        std::lock_guard lock(m_mutex);
        ++uploads;
        lastPitch = pitch;
        last.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        if (size > 0) firstLuma.push_back(last[0]);
        if (m_uploadHook && size > 0) m_uploadHook(last[0]);
        contents = ++m_nextContents;
    }
    std::uint64_t Contents() const override { return made ? contents : 0; }
    // Runs on the frame thread at each upload with its top-left luma byte; it must not
    // call the surface.
    void SetUploadHook(std::function<void(uint8_t firstLuma)> hook) {
        std::lock_guard lock(m_mutex);
        m_uploadHook = std::move(hook);
    }
    int Uploads() {
        std::lock_guard lock(m_mutex);
        return uploads;
    }
    std::vector<uint8_t> FirstLuma() {
        std::lock_guard lock(m_mutex);
        return firstLuma;
    }

    // False: a surface whose creation failed, which takes no picture.
    bool made = true;
    // What it holds; a test that writes it by other means, or makes it anew, sets
    // another stamp.
    std::uint64_t contents = 0;
    std::mutex m_mutex;
    int uploads = 0;
    int lastPitch = 0;
    std::vector<uint8_t> last;
    // The top-left luma byte of every upload, in order.
    std::vector<uint8_t> firstLuma;

private:
    const int m_width;
    const int m_height;
    std::function<void(uint8_t)> m_uploadHook;
    inline static std::atomic<std::uint64_t> m_nextContents{0};
};

// Ticks the player every few milliseconds while it is playing and prepared.
class FrameLoop {
public:
    FrameLoop(CPlayer& player, IVideoSurface* surface)
        : m_thread([this, &player, surface] {
              while (!m_quit) {
                  if (player.IsPlaying()) player.UpdateSurface(surface);
                  std::this_thread::sleep_for(std::chrono::milliseconds(4));
              }
          }) {}
    ~FrameLoop() {
        m_quit = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

// Takes every committed picture from the player's ring, one at a time, until the
// player finishes (which it does only once the last one was taken) or closes; `take`
// sees each slot before it is released. Asking the ring for the picture due at the
// stamp of the oldest one not yet taken hands over exactly that one. Returns the
// number of pictures taken, or -1 when the ring passed one over after all.
inline int TakeEveryPicture(CPlayer& player,
                            const std::function<void(const CPlayer::FrameBuffer&)>& take = {}) {
    CPlayer::FrameChain& ring = player.m_frameChain;
    int taken = 0;
    for (;;) {
        const int state = player.m_state;
        if (state != CPlayer::STATE_OPENING && state != CPlayer::STATE_PREPARED) break;
        bool waiting = false;
        int64_t due = 0;
        {
            std::lock_guard lock(ring.m_mutex);
            waiting = ring.m_writeCounter - 1 > ring.m_readCounter;
            due = ring.m_pts[CPlayer::FrameChain::IndexOf(ring.m_readCounter + 1)];
        }
        if (!waiting) {
            // Commits signal nobody: a short poll, far below a picture's decoding time.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const int slot = ring.FindFrame(due, nullptr);
        if (slot < 0) continue;
        if (take) take(player.m_frameBuffers[slot]);
        player.m_lastHandOver = av_gettime_relative();
        ring.ReleaseRead();
        ++taken;
    }
    std::lock_guard lock(ring.m_mutex);
    return ring.m_readCounter + 1 == taken ? taken : -1;
}

// Copies everything written to a stream (from any thread) while passing it on.
template <class CharT>
class BasicLogCopy : public std::basic_streambuf<CharT> {
public:
    using Traits = std::char_traits<CharT>;
    using String = std::basic_string<CharT>;

    explicit BasicLogCopy(std::basic_ostream<CharT>& stream)
        : m_stream(stream), m_original(stream.rdbuf(this)) {}
    ~BasicLogCopy() override { m_stream.rdbuf(m_original); }
    String Text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    bool Has(const String& text) { return Text().find(text) != String::npos; }
    size_t Count(const String& text) { return CountOf<CharT>(Text(), text); }

protected:
    typename Traits::int_type overflow(typename Traits::int_type c) override {
        if (Traits::eq_int_type(c, Traits::eof())) return Traits::not_eof(c);
        CharT ch = Traits::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const CharT* s, std::streamsize n) override {
        std::lock_guard lock(m_mutex);
        m_text.append(s, static_cast<size_t>(n));
        m_original->sputn(s, n);
        return n;
    }

private:
    std::basic_ostream<CharT>& m_stream;
    std::basic_streambuf<CharT>* m_original;
    std::mutex m_mutex;
    String m_text;
};
using LogCopy = BasicLogCopy<char>;
using WideLogCopy = BasicLogCopy<wchar_t>;

}  // namespace harness
