#pragma once
// A download of the engine, as the browser's client sees it.
//
// WebKit 2.38 wants a download's destination inside its "decide-destination" signal,
// while the client may answer later, from any thread, and after a save dialog. So the
// data goes to a temporary file first; once the client has continued (and the user
// has chosen), the file is moved to its place when the data is complete. Until then
// the client hears of no progress, and a download is complete only once its file is
// where the client asked.
//
// Main thread only; the callbacks handed to the client post to the engine's pump.

#include <cstdint>
#include <string>

#include "cef/CefBrowser.h"
#include "cef/CefClient.h"

#include "cef/WpeBrowser.h"

typedef struct _GtkWidget GtkWidget;

class WpeDownload final : public CefDownloadItem {
public:
    // The engine's "download-started".
    static void Begin(WebKitDownload* download);
    // Stops every download, for the engine's end; clients hear nothing more.
    static void CancelAll();
    // The client's answers, run in the pump; nothing once the download has ended.
    static void Continue(uint32_t id, const std::string& path, bool showDialog);
    static void Cancel(uint32_t id);

    bool IsInProgress() override { return m_state == State::InProgress; }
    bool IsComplete() override { return m_state == State::Complete; }
    bool IsCanceled() override { return m_state == State::Canceled; }
    int GetPercentComplete() override;
    int64_t GetTotalBytes() override { return m_total; }
    int64_t GetReceivedBytes() override { return m_received; }
    CefString GetFullPath() override { return m_fullPath; }
    CefString GetURL() override { return m_url; }
    CefString GetSuggestedFileName() override { return m_suggestedName; }

private:
    enum class State { InProgress, Complete, Canceled };

    WpeDownload(WebKitDownload* download, CefRefPtr<WpeBrowser> browser);
    ~WpeDownload();

    static WpeDownload* Find(uint32_t id);
    bool DecideDestination(const char* suggestedName);
    void ShowDialog(const std::string& path);
    void Decide(const std::string& path);
    void DataEnded(bool failed);
    void Complete();
    void Abandon();
    void Update();
    void End();

    const uint32_t m_id;
    WebKitDownload* m_download;
    CefRefPtr<WpeBrowser> m_browser;
    State m_state = State::InProgress;
    std::string m_url;
    std::string m_suggestedName;
    std::string m_fullPath;  // empty until the client has decided
    std::string m_tempFolder;
    std::string m_tempPath;
    int64_t m_total = 0;
    int64_t m_received = 0;
    bool m_dataDone = false;
    GtkWidget* m_dialog = nullptr;

    CEF_IMPLEMENT_REFCOUNTING(WpeDownload);
};
