#pragma once
// The program's folder by a path the web engine can read pages from. WebKit decodes a
// file URL's path as UTF-8 and cannot open a file whose path is not, so a folder whose
// path is not valid UTF-8 is reached through a symbolic link made in a private folder
// (mode 0700, in $XDG_RUNTIME_DIR or else the temporary folder), which goes with the
// object. Any other folder is named by its own path.
//
// The link also goes when SIGTERM, SIGHUP or SIGINT ends the process by its default
// action, as they do until the window layer watches them: the object handles those of
// them whose action is the default, removing the link and then ending the process as
// the signal would have. Made in the main thread before any other starts, as the
// program's global object is.

#include <sys/types.h>

#include <string>

class PageFolder {
public:
    // `folder` is an absolute path ending in '/'.
    explicit PageFolder(const std::string& folder);
    ~PageFolder();
    PageFolder(const PageFolder&) = delete;
    PageFolder& operator=(const PageFolder&) = delete;

    // The folder's own path or the link's, ending in '/'.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    // The private folder holding the link, and the link; empty when there is none.
    std::string m_linkFolder;
    std::string m_link;
    // The process that made the link, the only one to remove it.
    pid_t m_owner = 0;
};
