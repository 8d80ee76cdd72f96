/*
 * Connects a WebKit download to the client's download handler. Begin lists a download by id only
 * when its browser's client has a download handler, and the WebKit signal handlers connected in
 * the constructor record progress, send the data to a temporary file chosen in
 * "decide-destination", and mark failure. The client's answers come back through callbacks that
 * post to the engine's pump and look the download up by id, so an answer after End finds nothing.
 * Decide and the "finished" signal may come in either order, and whichever is second calls
 * Complete, which moves the file. End disconnects from WebKit, closes any dialog, removes the
 * temporary files and drops the download from the list.
 */
#include "cef/WpeDownload.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <map>

#include "cef/WpeEngine.h"
#include "win32/GtkSession.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

namespace {

// The list holds a reference to each live download; End erases it. Callbacks keep only the id, so
// they cannot reach a download that has ended.
std::map<uint32_t, CefRefPtr<WpeDownload>>& Downloads() {
    static std::map<uint32_t, CefRefPtr<WpeDownload>> downloads;
    return downloads;
}

// Ids start at 1 and are never reused within the process.
uint32_t g_nextId = 1;

void PostToEngine(std::function<void()> task) {
    WpeEngine::Post(std::move(task));
}

// Copies a GLib-allocated string and frees it; null gives an empty string.
std::string TakeString(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// A bare or relative path is taken from the working directory; an empty one is the
// suggested name there.
std::string AbsolutePath(const std::string& path, const std::string& suggestedName) {
    // With path "" and suggested name "a.pdf" in /home/u, the result is /home/u/a.pdf; an absolute
    // path such as /tmp/b is kept as it is.
    const std::string& name = path.empty() ? suggestedName : path;
    if (g_path_is_absolute(name.c_str())) return name;
    return TakeString(g_build_filename(TakeString(g_get_current_dir()).c_str(), name.c_str(), nullptr));
}

// The client's answer to OnBeforeDownload. Dropped without an answer, it cancels the
// download, as a client that never continues wants none.
class BeforeDownloadCallback final : public CefBeforeDownloadCallback {
public:
    explicit BeforeDownloadCallback(uint32_t id) : m_id(id) {}
    ~BeforeDownloadCallback() {
        // The callback may be released on any thread, so the cancel is posted to the pump rather
        // than run here.
        if (!m_continued) PostToEngine([id = m_id] { WpeDownload::Cancel(id); });
    }
    void Continue(const CefString& downloadPath, bool showDialog) override {
        // Only the first Continue counts; it also stops the destructor from cancelling.
        if (m_continued.exchange(true)) return;
        PostToEngine([id = m_id, path = downloadPath.ToString(), showDialog] {
            WpeDownload::Continue(id, path, showDialog);
        });
    }

private:
    const uint32_t m_id;
    std::atomic<bool> m_continued{false};
    CEF_IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

class ItemCallback final : public CefDownloadItemCallback {
public:
    explicit ItemCallback(uint32_t id) : m_id(id) {}
    void Cancel() override {
        // Repeated or late cancels are harmless: Cancel(id) ignores downloads that have ended or
        // are no longer in progress.
        PostToEngine([id = m_id] { WpeDownload::Cancel(id); });
    }

private:
    const uint32_t m_id;
    CEF_IMPLEMENT_REFCOUNTING(ItemCallback);
};

}  // namespace

void WpeDownload::Begin(WebKitDownload* download) {
    CefRefPtr<WpeBrowser> browser =
        WpeBrowser::FromView(WpeView::FromWebView(webkit_download_get_web_view(download)));
    CefRefPtr<CefClient> client = browser ? browser->OpenClient() : nullptr;
    if (!client || !client->GetDownloadHandler()) {
        webkit_download_cancel(download);
        return;
    }
    CefRefPtr<WpeDownload> item = new WpeDownload(download, browser);
    // The constructor passed `this` to the signal handlers, so this listed reference keeps the
    // object alive until End disconnects them.
    Downloads()[item->m_id] = item;
}

void WpeDownload::CancelAll() {
    // Iterates a copy because End erases from the list during the loop. The copy also keeps each
    // item alive until End returns.
    auto downloads = Downloads();
    for (auto& [id, item] : downloads) {
        // Data that is already done leaves nothing to cancel in WebKit. End is called directly
        // rather than Abandon, so clients hear no update.
        if (!item->m_dataDone) {
            WpeEngine::Scope scope;
            webkit_download_cancel(item->m_download);
        }
        item->End();
    }
}

WpeDownload* WpeDownload::Find(uint32_t id) {
    auto found = Downloads().find(id);
    return found == Downloads().end() ? nullptr : found->second.get();
}

WpeDownload::WpeDownload(WebKitDownload* download, CefRefPtr<WpeBrowser> browser)
    : m_id(g_nextId++), m_download(download), m_browser(std::move(browser)) {
    g_object_ref(m_download);
    // The URL is kept at the start, so GetURL answers even after End has released m_download.
    if (WebKitURIRequest* request = webkit_download_get_request(m_download)) {
        m_url = webkit_uri_request_get_uri(request);
    }
    g_signal_connect(m_download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload*, gchar* suggestedName, gpointer data) {
                         return static_cast<gboolean>(
                             static_cast<WpeDownload*>(data)->DecideDestination(suggestedName));
                     }),
                     this);
    g_signal_connect(m_download, "received-data",
                     G_CALLBACK(+[](WebKitDownload* download, guint64, gpointer data) {
                         auto* self = static_cast<WpeDownload*>(data);
                         self->m_received =
                             static_cast<int64_t>(webkit_download_get_received_data_length(download));
                         // Progress reaches the client only after it has chosen a path.
                         if (!self->m_fullPath.empty()) self->Update();
                     }),
                     this);
    // "failed" comes before "finished", which ends every download.
    g_signal_connect(m_download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                         static_cast<WpeDownload*>(data)->m_state = State::Canceled;
                     }),
                     this);
    g_signal_connect(m_download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                         auto* self = static_cast<WpeDownload*>(data);
                         // "failed" set Canceled just before, so a failed or cancelled download is
                         // abandoned here.
                         if (self->m_state == State::Canceled) {
                             self->Abandon();
                             return;
                         }
                         self->m_dataDone = true;
                         // When the client has not decided yet, Complete waits for Decide.
                         if (!self->m_fullPath.empty()) self->Complete();
                     }),
                     this);
}

WpeDownload::~WpeDownload() = default;

int WpeDownload::GetPercentComplete() {
    if (m_state == State::Complete) return 100;
    // A content length of 0 means the total is unknown, which gives -1. Example: 250 of 1000 bytes
    // gives 25.
    return m_total > 0 ? static_cast<int>(m_received * 100 / m_total) : -1;
}

bool WpeDownload::DecideDestination(const char* suggestedName) {
    // Keeping only the base name drops any directories: "../x/r.pdf" becomes "r.pdf". A null or
    // empty name becomes "download".
    m_suggestedName = TakeString(g_path_get_basename(suggestedName && *suggestedName ? suggestedName : "download"));
    if (WebKitURIResponse* response = webkit_download_get_response(m_download)) {
        m_total = static_cast<int64_t>(webkit_uri_response_get_content_length(response));
    }
    CefRefPtr<CefClient> client = m_browser->OpenClient();
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    m_tempFolder = TakeString(g_dir_make_tmp("lumaview-download-XXXXXX", nullptr));
    // Cancelling here makes WebKit emit "failed" and "finished", which abandon the download.
    if (!handler || m_tempFolder.empty()) {
        webkit_download_cancel(m_download);
        return true;
    }
    // Each download gets a fresh temporary folder, so downloads with the same name do not
    // overwrite each other's data.
    m_tempPath = TakeString(g_build_filename(m_tempFolder.c_str(), m_suggestedName.c_str(), nullptr));
    std::string uri = TakeString(g_filename_to_uri(m_tempPath.c_str(), nullptr, nullptr));
    webkit_download_set_destination(m_download, uri.c_str());
    handler->OnBeforeDownload(m_browser.get(), this, m_suggestedName, new BeforeDownloadCallback(m_id));
    return true;
}

void WpeDownload::Continue(uint32_t id, const std::string& path, bool showDialog) {
    WpeDownload* self = Find(id);
    // Ignores an answer after the download has ended, after a path was already chosen, or while a
    // dialog is open.
    if (!self || self->m_state != State::InProgress || !self->m_fullPath.empty() || self->m_dialog) {
        return;
    }
    std::string target = AbsolutePath(path, self->m_suggestedName);
    if (showDialog) {
        self->ShowDialog(target);
    } else {
        self->Decide(target);
    }
}

void WpeDownload::Cancel(uint32_t id) {
    WpeDownload* self = Find(id);
    if (!self || self->m_state != State::InProgress) return;
    // With the data done, nothing runs in WebKit any more, so the download is abandoned here and
    // End removes the temporary file.
    if (self->m_dataDone) {
        self->m_state = State::Canceled;
        self->Abandon();
        return;
    }
    // WebKit ends it with "failed" and "finished".
    WpeEngine::Scope scope;
    // The "failed" and "finished" handlers then call Abandon.
    webkit_download_cancel(self->m_download);
}

void WpeDownload::ShowDialog(const std::string& path) {
    if (!EnsureGtk()) {
        // Without GTK no dialog can be shown, and the download is cancelled.
        Cancel(m_id);
        return;
    }
    WpeEngine::GtkScope scope;
    m_dialog = gtk_file_chooser_dialog_new("Save File", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                           "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
                                           GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(m_dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, TakeString(g_path_get_dirname(path.c_str())).c_str());
    gtk_file_chooser_set_current_name(chooser, TakeString(g_path_get_basename(path.c_str())).c_str());
    // The answer comes in GTK's loop; the download hears of it in the next pump.
    g_signal_connect(m_dialog, "response",
                     G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                         // The id is passed instead of the pointer, so a response after End
                         // reaches nothing.
                         const uint32_t id = GPOINTER_TO_UINT(data);
                         std::string file;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             file = TakeString(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                         }
                         // Clearing m_dialog before the widget is destroyed keeps End from
                         // destroying it a second time.
                         if (WpeDownload* self = Find(id)) self->m_dialog = nullptr;
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                         PostToEngine([id, file] {
                             // An empty file name means the dialog was cancelled or closed.
                             if (file.empty()) {
                                 Cancel(id);
                             } else if (WpeDownload* self = Find(id)) {
                                 self->Decide(file);
                             }
                         });
                     }),
                     GUINT_TO_POINTER(m_id));
    gtk_widget_show(m_dialog);
}

void WpeDownload::Decide(const std::string& path) {
    // The first decision wins; later ones are ignored.
    if (m_state != State::InProgress || !m_fullPath.empty()) return;
    m_fullPath = path;
    // If the data is already complete the file is moved now. Otherwise the client gets its first
    // progress update, and "finished" calls Complete later.
    if (m_dataDone) {
        Complete();
    } else {
        Update();
    }
}

void WpeDownload::Complete() {
    GFile* from = g_file_new_for_path(m_tempPath.c_str());
    GFile* to = g_file_new_for_path(m_fullPath.c_str());
    GError* error = nullptr;
    const bool moved =
        g_file_move(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &error);
    g_object_unref(from);
    g_object_unref(to);
    if (!moved) {
        std::cerr << "cef: the download could not be moved to " << m_fullPath << ": "
                  << (error ? error->message : "unknown error") << std::endl;
        g_clear_error(&error);
        m_state = State::Canceled;
        Abandon();
        return;
    }
    m_state = State::Complete;
    // When the total was unknown, the received size becomes the total, so GetTotalBytes reports
    // the real size.
    if (m_total <= 0) m_total = m_received;
    Update();
    End();
}

void WpeDownload::Abandon() {
    m_state = State::Canceled;
    Update();
    End();
}

void WpeDownload::Update() {
    CefRefPtr<CefClient> client = m_browser->OpenClient();
    if (CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr) {
        // Each update hands the client a new cancel callback bound to the id.
        handler->OnDownloadUpdated(m_browser.get(), this, new ItemCallback(m_id));
    }
}

void WpeDownload::End() {
    // Erasing from the list below may drop the last reference, so this local reference keeps the
    // object alive until the method returns.
    CefRefPtr<WpeDownload> self(this);  // the list lets go below
    if (m_download) {
        // Disconnecting before the unref means no later signal can reach this object.
        g_signal_handlers_disconnect_by_data(m_download, this);
        WpeEngine::Scope scope;
        g_object_unref(m_download);
        m_download = nullptr;
    }
    if (m_dialog) {
        WpeEngine::GtkScope scope;
        gtk_widget_destroy(m_dialog);
        m_dialog = nullptr;
    }
    if (!m_tempFolder.empty()) {
        // After a successful move the temporary file is already gone, and only the empty folder is
        // left to remove.
        g_remove(m_tempPath.c_str());
        g_rmdir(m_tempFolder.c_str());
    }
    Downloads().erase(m_id);
}
