#include "core/PageFolder.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <glib.h>

namespace {

std::string TakeString(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// On the standard error stream as it is before main: a static object's constructor may
// run before the C++ streams are there.
void Complain(const char* what) {
    std::fprintf(stderr, "The pages' folder is not UTF-8 and cannot be linked (%s): %s\n", what,
                 std::strerror(errno));
}

bool IsUtf8(const std::string& text) { return g_utf8_validate(text.data(), text.size(), nullptr); }

// A new private folder in the first place whose own path is UTF-8; "" when none can be made.
std::string MakeLinkFolder() {
    errno = ENOENT;  // what is said when no parent is fit to try
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    for (const char* parent : {runtime, g_get_tmp_dir(), "/tmp"}) {
        if (!parent || !g_path_is_absolute(parent) || !IsUtf8(parent)) continue;
        std::string folder = TakeString(g_build_filename(parent, "lumaview-pages-XXXXXX", nullptr));
        if (mkdtemp(folder.data())) return folder;
    }
    return {};
}

// The end of the session or of the run in a terminal, as the window layer watches them.
constexpr int kShutdownSignals[] = {SIGTERM, SIGHUP, SIGINT};

// What the signal handler removes: copies the handler may read at any moment, since a
// std::string's buffer may be gone or moving then. One link at a time: the program has
// one, for its whole life.
char g_link[PATH_MAX];
char g_linkFolder[PATH_MAX];
pid_t g_linkOwner = 0;
volatile sig_atomic_t g_armed = 0;

// Until the window watches them, these signals end the program by their default action,
// which would leave the link behind: the link goes first. Only async-signal-safe calls.
void RemoveLinkAndEnd(int signalNumber) {
    if (g_armed && getpid() == g_linkOwner) {
        g_armed = 0;
        unlink(g_link);
        rmdir(g_linkFolder);
    }
    std::signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Holds the shutdown signals back for its life: one that comes while the private folder
// and the link are being made is taken once the handler that removes them is set.
class ShutdownSignalsHeld {
public:
    ShutdownSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : kShutdownSignals) sigaddset(&held, sig);
        pthread_sigmask(SIG_BLOCK, &held, &m_before);
    }
    ~ShutdownSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    ShutdownSignalsHeld(const ShutdownSignalsHeld&) = delete;
    ShutdownSignalsHeld& operator=(const ShutdownSignalsHeld&) = delete;

private:
    sigset_t m_before;
};

// A signal that is ignored stays ignored, and one the program already handles keeps its
// handler.
void RemoveLinkOnShutdown(const std::string& link, const std::string& folder) {
    if (link.size() >= sizeof g_link || folder.size() >= sizeof g_linkFolder) return;
    std::memcpy(g_link, link.c_str(), link.size() + 1);
    std::memcpy(g_linkFolder, folder.c_str(), folder.size() + 1);
    g_linkOwner = getpid();
    g_armed = 1;
    for (int sig : kShutdownSignals) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction removing {};
        removing.sa_handler = RemoveLinkAndEnd;
        sigemptyset(&removing.sa_mask);
        for (int other : kShutdownSignals) sigaddset(&removing.sa_mask, other);
        sigaction(sig, &removing, nullptr);
    }
}

}  // namespace

PageFolder::PageFolder(const std::string& folder) : m_path(folder) {
    if (IsUtf8(folder)) return;
    const ShutdownSignalsHeld held;
    m_linkFolder = MakeLinkFolder();
    if (m_linkFolder.empty()) {
        Complain("no folder for it");
        return;
    }
    // Named as the folder is when that name is UTF-8, for readable addresses.
    std::string name = TakeString(g_path_get_basename(folder.c_str()));
    if (!IsUtf8(name)) name = "pages";
    const std::string link = m_linkFolder + "/" + name;
    if (symlink(folder.c_str(), link.c_str()) != 0) {
        Complain("no link");
        rmdir(m_linkFolder.c_str());
        m_linkFolder.clear();
        return;
    }
    m_link = link;
    m_path = link + "/";
    m_owner = getpid();
    RemoveLinkOnShutdown(m_link, m_linkFolder);
}

PageFolder::~PageFolder() {
    // A child that the program forks and that ends by exit() runs this too, while the
    // program still loads its pages through the link.
    if (m_link.empty() || getpid() != m_owner) return;
    g_armed = 0;
    unlink(m_link.c_str());
    rmdir(m_linkFolder.c_str());
}
