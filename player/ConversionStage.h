#pragma once
// A thread that works through decoded pictures one at a time, in the order they are
// handed over, so that the thread handing them over (the player's decoder thread)
// decodes the next picture meanwhile.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

// Threads: one owner thread makes the stage, calls Submit and Drain, and destroys it;
// `work` runs on the stage's own thread only, one picture at a time. The hand-over
// (the waiting picture and the flags below) is guarded by m_mutex: a picture's
// references move under it, so the owner lets go of a picture before the worker sees
// it. What `work` did for a picture happens before Drain returns.
// At most two pictures are held: one in work, one waiting. `work` must return in the
// end without the owner's help: the player's blocks only in the frame ring's commit,
// which the ring's abort or reset ends.
class CConversionStage {
public:
    using Work = std::function<void(AVFrame& picture)>;

    // Starts the thread, named `name`.
    CConversionStage(const char* name, Work work);
    // Drops a picture still waiting, lets the one in work finish, and joins the thread.
    ~CConversionStage();
    CConversionStage(const CConversionStage&) = delete;
    CConversionStage& operator=(const CConversionStage&) = delete;

    // Hands the picture over: its references move, leaving `picture` empty. Waits
    // while the picture handed over before is still waiting.
    void Submit(AVFrame& picture);
    // Returns once every picture handed over has been worked through.
    void Drain();

private:
    void Run(const char* name);

    Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    AVFrame* m_waiting = nullptr;
    bool m_hasWaiting = false;
    bool m_working = false;
    bool m_quit = false;
    // Last: the thread starts once every member above is made.
    std::thread m_thread;
};
