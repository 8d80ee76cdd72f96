/*
 * Starts the engine in Init, pumps it once per Update and shuts it down at most once, through
 * Release or the destructor. Desktop presses go to the desktop page's engine browser, found
 * through the application, and the wheel goes to m_wheelTarget. Page commands arrive in
 * OnProcessMessageReceived. They either call the application (open a file, set the scene's cursor)
 * or drive m_player and answer the page through scripts. The life-span handlers keep m_browsers
 * and the About window's state current. Load handlers seed each loaded page by script, and the
 * download handlers let every download go ahead and log completed ones.
 */
#include "ui/OSRManager.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <utility>

#include "core/Globals.h"
#include "player/Player.h"
#include "drawing/Cursor.h"
#include "drawing/Scene.h"
#include "ui/Browser.h"
#include "ui/BrowserApplication.h"
#include "ui/DownloadContinueTask.h"
#include "ui/PageScripts.h"
#include "ui/UIApp.h"
#include "ui/WebAddress.h"
#include "win32/Kernel.h"
#include "win32/User.h"

namespace {

// Run at every load end. It resets the page's controls to volume 0.75, zero times, progress 0, and
// showPause(false).
constexpr const char* kInitialStateScript =
    "setVolume(0.75); setTotalTime(\"00:00\"); setProgress(0); setCurrentTime(\"00:00\"); "
    "showPause(false);";

// The page script gets true exactly when the player reports playing.
void AnswerPlayState(CefRefPtr<CefBrowser> browser, bool playing) {
    RunPageScript(browser, playing ? "showPause(true);" : "showPause(false);", MainScriptUrl());
}

}  // namespace

OSRManager::OSRManager(ISystem* parent)
    : ISystem("UIMgr", parent), m_viewWidth(g_WindowWidth), m_viewHeight(g_WindowHeight) {}

OSRManager::~OSRManager() {
    // Skipped when Init never ran. ShutDownEngine itself returns when Release already stopped the
    // engine.
    if (m_engineStarted) ShutDownEngine();
}

IBrowserApplication* OSRManager::Application() const {
    // Every caller checks for null, which this returns when the parent is not the application.
    return dynamic_cast<IBrowserApplication*>(parent);
}

void OSRManager::Init(CefRefPtr<CefApp> app, HWND, CPlayer* player) {
    // When app is not a UIApp, both the instance handle and the sandbox information passed on are
    // null.
    const UIApp* uiApp = dynamic_cast<const UIApp*>(app.get());
    const CefMainArgs args(uiApp ? uiApp->m_hInstance : nullptr);
    CefSettings settings;
    settings.no_sandbox = 1;
    const std::string userAgent = "Vudozuviv" + g_ProductVersion + "r";
    settings.user_agent = userAgent;
    std::cerr << "User agent is " << userAgent;
    CefInitialize(args, settings, app, uiApp ? uiApp->m_sandboxInfo : nullptr);
    // The flag tells the destructor that there is an engine to shut down.
    m_engineStarted = true;
    m_player = player;
}

void OSRManager::Release() { ShutDownEngine(); }

void OSRManager::ShutDownEngine() {
    // exchange returns the previous value: the first call sees false and goes on, and every later
    // call sees true and returns.
    if (std::exchange(m_engineStopped, true)) return;
    // Suppresses the Windows fault dialog for the process from here on, so a fault during shutdown
    // shows no error box.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    CefShutdown();
}

// Non-blocking. Every handler below runs inside this call, on this thread.
void OSRManager::Update() { CefDoMessageLoopWork(); }

void OSRManager::ClickDesktopPage(int x, int y, bool mouseUp) {
    IBrowserApplication* app = Application();
    CBrowser* page = app ? app->DesktopPage() : nullptr;
    // No application, no desktop page or no engine browser yet: the click is dropped.
    CefRefPtr<CefBrowser> browser = page ? page->GetBrowser() : nullptr;
    if (!browser) return;
    CefMouseEvent event;
    // Window pixels go to the page unmapped, unlike CBrowser::SendClick, which maps them through
    // ToBrowserPoint.
    event.x = x;
    event.y = y;
    event.modifiers = 0;
    browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, mouseUp, 1);
}

void OSRManager::OnMouseDown(int x, int y) { ClickDesktopPage(x, y, false); }

void OSRManager::OnMouseUp(int x, int y) { ClickDesktopPage(x, y, true); }

void OSRManager::OnMouseMove(int, int) {}

void OSRManager::OnMouseWheel(float delta) {
    if (!m_wheelTarget) return;
    // A delta of 0 falls to the else branch: -120 scrolls down, while 0 and 120 scroll up.
    if (delta < 0) {
        m_wheelTarget->ScrollDown();
    } else {
        m_wheelTarget->ScrollUp();
    }
}

void OSRManager::ShowAbout() {
    // DoClose clears the flag when the About window closes, so only one About window exists at a
    // time.
    if (m_aboutOpen) return;
    m_aboutOpen = true;
    CefWindowInfo info;
    info.window_name = "About VudozuvIV Player";
    // An overlapped window without a thick frame, so the user cannot resize it, shown at once.
    info.style = (WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                 WS_VISIBLE;
    info.x = CW_USEDEFAULT;
    info.y = CW_USEDEFAULT;
    info.width = 600;
    info.height = 400;
    info.parent_window = nullptr;
    // Created synchronously with this manager as client, so m_aboutBrowser is set before ShowAbout
    // returns and the About browser's handlers are the ones below.
    m_aboutBrowser = CefBrowserHost::CreateBrowserSync(
        info, static_cast<CefClient*>(this), g_FileUrlPrefix + "about.html", m_browserSettings,
        nullptr);
}

bool OSRManager::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                          CefRefPtr<CefProcessMessage> message) {
    const CefString name = message->GetName();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    IBrowserApplication* app = Application();

    if (name == "VIDEO") {
        std::string path = args->GetString(0).ToString();
        // Every '#' in the sent path becomes '/': "movies#clip.mp4" opens "movies/clip.mp4".
        std::replace(path.begin(), path.end(), '#', '/');
        std::cerr << "Play " << path << "\n";
        if (app) app->OpenFile(path);
        return true;
    }
    if (name == "STARE_ENTER" || name == "STARE_EXIT") {
        CScene* scene = app ? app->Scene() : nullptr;
        CCursor* cursor = scene ? scene->m_cursor : nullptr;
        if (name == "STARE_ENTER") {
            if (cursor) {
                // The integer argument divided by 1000: 1500 gives a threshold of 1.5.
                cursor->m_state = Staring;
                cursor->m_threshold = static_cast<float>(static_cast<float>(args->GetInt(0)) / 1000.0);
            }
            std::cerr << "Stare enter\n";
        } else {
            std::cerr << "Stare exit\n";
            if (cursor) {
                // Elapsed time is reset too, so the next stare starts counting from zero.
                cursor->m_threshold = 0.001f;
                cursor->m_state = Idle;
                cursor->m_elapsed = 0.0f;
            }
        }
        return true;
    }

    // Every other command drives the player.
    CPlayer* player = m_player;
    // Player commands with no player are swallowed, still reported as handled.
    if (!player) return true;
    if (name == "PLAY") {
        player->TogglePause();
        // The answer reads m_playing after the toggle, so the page shows the new state.
        AnswerPlayState(browser, player->m_playing);
    } else if (name == "PAUSE") {
        player->Pause();
        // The page is told "paused" unless, after Pause, the player still reports playing while
        // prepared. In that case no answer is sent.
        if (!(player->m_playing && player->m_state == CPlayer::STATE_PREPARED)) {
            AnswerPlayState(browser, false);
        }
    } else if (name == "VOLUME") {
        player->SetVolume(static_cast<float>(args->GetDouble(0)));
    } else if (name == "SEEK_START") {
        // The flag stays set from SEEK_START until the SEEK that follows has seeked.
        player->m_seeking.exchange(true);
    } else if (name == "SEEK") {
        player->SeekToFraction(static_cast<float>(args->GetDouble(0)));
        player->m_seeking.exchange(false);
    } else if (name == "LOAD") {
        // A freshly loaded panel asks for the current state and gets it without any change to the
        // player.
        AnswerPlayState(browser, player->m_playing);
    } else if (name == "NEXT") {
        // The panel's "next" button steps back and "previous" steps on.
        player->SeekBackward(10.0);
    } else if (name == "PREVIOUS") {
        player->SeekForward(10.0);
    }
    return true;
}

bool OSRManager::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) {
    std::cerr << "GetView of " << m_viewWidth << "x" << m_viewHeight << "\n";
    // Origin (0, 0), with the size taken at construction.
    rect = CefRect(0, 0, m_viewWidth, m_viewHeight);
    return true;
}

// Paints are ignored; the manager's only browser draws in a window of its own.
void OSRManager::OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*,
                         int, int) {}

bool OSRManager::IsAboutBrowser(CefRefPtr<CefBrowser> browser) const {
    // Browsers are matched by identifier, so any reference to the About browser counts. The result
    // is false when either reference is null.
    return browser && m_aboutBrowser &&
           browser->GetIdentifier() == m_aboutBrowser->GetIdentifier();
}

bool OSRManager::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                               const CefString& targetUrl, const CefString&,
                               WindowOpenDisposition, bool, const CefPopupFeatures&,
                               CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&,
                               bool*) {
    // false lets other browsers' popups go ahead as the engine decides. true cancels the About
    // page's popup after its address is handed on.
    if (!IsAboutBrowser(browser)) return false;
    OpenWebAddress(targetUrl.ToString());
    return true;
}

// Every browser this manager is client of is kept, the About browser included, until OnBeforeClose
// removes it.
void OSRManager::OnAfterCreated(CefRefPtr<CefBrowser> browser) { m_browsers.push_back(browser); }

bool OSRManager::DoClose(CefRefPtr<CefBrowser> browser) {
    // false lets the close proceed. Clearing the flag lets ShowAbout open a new window later.
    if (IsAboutBrowser(browser)) m_aboutOpen = false;
    return false;
}

void OSRManager::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    // Only the first browser that IsSame matches is removed; a browser not in the list is ignored.
    auto same = std::find_if(m_browsers.begin(), m_browsers.end(),
                             [&](const CefRefPtr<CefBrowser>& b) { return b->IsSame(browser); });
    if (same != m_browsers.end()) m_browsers.erase(same);
}

void OSRManager::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int) {
    // Runs before the frame check, so every load end, of any frame, resets the page's controls.
    RunPageScript(browser, kInitialStateScript, MainScriptUrl());
    if (!frame) return;
    const std::string url = frame->GetURL().ToString();
    // The address must match exactly; a query or fragment after the name does not count as the
    // library.
    if (url == g_FileUrlPrefix + "library.html") {
        IBrowserApplication* app = Application();
        // Without the application, the library script is built from an empty list.
        const std::string script = MakeLibraryScript(app ? app->MediaList() : std::vector<MediaRecord>{});
        RunPageScript(browser, script, LibraryScriptUrl());
        std::cerr << "Entered library\n" << script << "\n";
    }
    if (url == g_FileUrlPrefix + "about.html") {
        RunPageScript(browser, "setVersionString(\"" + g_VersionString + "\")",
                      MainScriptUrl());
    }
}

void OSRManager::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                             ErrorCode errorCode, const CefString& errorText,
                             const CefString& failedUrl) {
    if (errorCode == ERR_ABORTED || !frame) return;
    // The error page is loaded under the failed address, so the frame keeps showing that URL.
    frame->LoadString(MakeErrorPage(failedUrl.ToString(), errorText.ToString(), errorCode),
                      failedUrl);
}

void OSRManager::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                  const CefString& suggestedName,
                                  CefRefPtr<CefBeforeDownloadCallback> callback) {
    std::cout << "Requested download " << suggestedName.ToString() << " on thread "
              << GetCurrentThreadId() << std::endl;
    // The callback reference goes to the new thread, and this handler returns without waiting for
    // Continue.
    DownloadContinueTask::Start(callback, suggestedName);
}

void OSRManager::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                   CefRefPtr<CefDownloadItemCallback>) {
    const std::string path = item->GetFullPath().ToString();
    std::cout << "end: " << path << " " << item->GetPercentComplete() << "% on thread "
              << GetCurrentThreadId() << std::endl;
    // Every byte can have arrived while the file is still on its way to its place: only
    // the update that says complete records it, once.
    const int64_t received = item->GetReceivedBytes();
    // Examples: 0 of 0 bytes is skipped, and 500 of 1000 is skipped. 1000 of 1000 is recorded only
    // in the update that also reports complete.
    if (!item->IsComplete() || received != item->GetTotalBytes() || received <= 0) return;
    // Opened in append mode in the working directory, one line per completed download.
    std::ofstream index("movindex.txt", std::ios::out | std::ios::app);
    index << path << "\n";
    std::cout << path << std::endl;
}
