#include "ui/UIApp.h"

#include <iostream>

#include "ui/UIRequest.h"
#include "win32/Kernel.h"

namespace {

// A new process message whose argument list `fill` writes, sent to the browser's side.
template <typename Fill>
void SendToBrowser(CefRefPtr<CefBrowser> browser, const char* name, Fill fill) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    fill(*message->GetArgumentList());
    if (browser) browser->SendProcessMessage(PID_BROWSER, message);
}

void SendToBrowser(CefRefPtr<CefBrowser> browser, const char* name) {
    SendToBrowser(browser, name, [](CefListValue&) {});
}

}  // namespace

UIApp::UIApp() { std::cerr << "Created app on thread " << GetCurrentThreadId() << "\n"; }

bool UIApp::OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                               CefRefPtr<CefRequest> request, NavigationType, bool) {
    const std::string url = request->GetURL().ToString();
    std::cout << "Request to " << url << std::endl;
    const CUIRequest req(url);
    std::cerr << "Request on " << GetCurrentThreadId() << "\n";

    switch (req.m_type) {
    case Video:
        std::cout << "load and play video " << req.GetStringArg() << std::endl;
        SendToBrowser(browser, "VIDEO",
                      [&](CefListValue& args) { args.SetString(0, req.GetStringArg()); });
        break;
    case Volume:
        std::cout << "set volume " << req.GetDoubleArg() << std::endl;
        SendToBrowser(browser, "VOLUME",
                      [&](CefListValue& args) { args.SetDouble(0, req.GetDoubleArg()); });
        break;
    case Seek:
        std::cout << "seek video to position " << req.GetDoubleArg() << std::endl;
        SendToBrowser(browser, "SEEK",
                      [&](CefListValue& args) { args.SetDouble(0, req.GetDoubleArg()); });
        break;
    case Next:
        std::cout << "play next video" << std::endl;
        SendToBrowser(browser, "NEXT");
        break;
    case Previous:
        std::cout << "play previous video" << std::endl;
        SendToBrowser(browser, "PREVIOUS");
        break;
    case Pause:
        std::cout << "pause current video" << std::endl;
        SendToBrowser(browser, "PAUSE");
        break;
    case Resume:
        std::cout << "resume/play current video" << std::endl;
        SendToBrowser(browser, "PLAY");
        break;
    case Stop:
        std::cout << "unload current video" << std::endl;
        break;
    case CurrentVideoSeek:
        std::cout << "write seek position" << std::endl;
        break;
    case Slide:
        std::cout << "seek progress " << req.GetDoubleArg();
        break;
    case SlideStart:
        std::cout << "seek start " << req.GetDoubleArg();
        SendToBrowser(browser, "SEEK_START");
        break;
    case Load:
        std::cout << "load x:" << req.GetIntArg(0) << " y:" << req.GetIntArg(1)
                  << " w:" << req.GetIntArg(2) << " h:" << req.GetIntArg(3);
        SendToBrowser(browser, "LOAD", [&](CefListValue& args) {
            for (int i = 0; i < 4; ++i) args.SetInt(i, req.GetIntArg(i));
        });
        break;
    case StareEnter:
        SendToBrowser(browser, "STARE_ENTER",
                      [&](CefListValue& args) { args.SetInt(0, req.GetIntArg(0)); });
        break;
    case StareExit:
        SendToBrowser(browser, "STARE_EXIT");
        break;
    default:
        std::cout << "unknown" << std::endl;
        return false;
    }
    return true;
}
