#include "core/PageFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

PageFolder::PageFolder(const std::string& folder) : m_path(folder) {
    if (IsUtf8(folder)) return;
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
}

PageFolder::~PageFolder() {
    // A child that the program forks and that ends by exit() runs this too, while the
    // program still loads its pages through the link.
    if (m_link.empty() || getpid() != m_owner) return;
    unlink(m_link.c_str());
    rmdir(m_linkFolder.c_str());
}
