#pragma once
// What may stand where a program expects a file it reads by name, none of it a regular
// file, and a watchdog for the code under test, which must never wait in the open of a
// FIFO.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/WinTypes.h"

enum class NonRegular { Fifo, Folder, Device };
constexpr NonRegular kNonRegularKinds[] = {NonRegular::Fifo, NonRegular::Folder,
                                           NonRegular::Device};

inline const char* Describe(NonRegular kind) {
    switch (kind) {
        case NonRegular::Fifo:
            return "a FIFO";
        case NonRegular::Folder:
            return "a folder";
        case NonRegular::Device:
            return "a device";
    }
    return "";
}

// Puts one at path, in place of whatever was there; a device is a link to /dev/null.
inline void MakeNonRegular(NonRegular kind, const std::filesystem::path& path) {
    std::filesystem::remove_all(path);
    switch (kind) {
        case NonRegular::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
            break;
        case NonRegular::Folder:
            std::filesystem::create_directory(path);
            break;
        case NonRegular::Device:
            std::filesystem::create_symlink("/dev/null", path);
            break;
    }
}

// The last error of a refused open: a folder is denied, as on Windows; the rest is no
// regular file.
inline DWORD RefusalError(NonRegular kind) {
    return kind == NonRegular::Folder ? ERROR_ACCESS_DENIED : ERROR_BAD_FILE_TYPE;
}

// Should the code still be running after a generous deadline, opens and closes each
// FIFO for writing until dismissed: a reader held in its open then sees an empty file
// and goes on, so a regression fails the test instead of hanging the suite.
class FifoRelease {
public:
    explicit FifoRelease(std::vector<std::filesystem::path> fifos,
                         std::chrono::seconds deadline = std::chrono::seconds(60))
        : m_fifos(std::move(fifos)), m_thread([this, deadline] { Watch(deadline); }) {}
    // Fails the test when a reader had to be released.
    ~FifoRelease() {
        {
            std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_wake.notify_all();
        m_thread.join();
        EXPECT_FALSE(m_released) << "the code waited on a FIFO until the deadline";
    }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

private:
    void Watch(std::chrono::seconds deadline) {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, deadline, [this] { return m_dismissed; })) return;
        m_released = true;
        do {
            for (const std::filesystem::path& fifo : m_fifos) {
                // Succeeds only while a reader has the FIFO open.
                const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) close(fd);
            }
        } while (
            !m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_dismissed; }));
    }

    std::vector<std::filesystem::path> m_fifos;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_dismissed = false;
    bool m_released = false;
    std::thread m_thread;
};
