/*
 * Intercepts every navigation a page starts. CUIRequest parses the address, and the table row of a
 * recognised kind drives LogRequest, which writes the information-log line, and SendToBrowser,
 * which builds and sends the process message. The navigation is then cancelled. Addresses the
 * parser rejects log "unknown" and load normally.
 */
#include "ui/UIApp.h"

#include <algorithm>
#include <iostream>
#include <variant>

#include "ui/UIRequest.h"
#include "win32/Kernel.h"

namespace {

// Puts one argument into a message's list at its index, by its type.
struct ArgSetter {
    CefListValue& list;
    int index;
    void operator()(const std::string& text) const { list.SetString(index, text); }
    void operator()(double number) const { list.SetDouble(index, number); }
    void operator()(int number) const { list.SetInt(index, number); }
};

void LogRequest(const CUIRequest& req) {
    const UIRequestKind& kind = *req.m_kind;
    // Kinds with no first label, such as the stare rows, write nothing. For the rest the loop runs
    // at least once, so a kind without arguments still prints its label. Load prints "load x:" 10
    // " y:" 20 and so on.
    if (!kind.log[0]) return;
    const unsigned count = kind.ArgCount();
    for (unsigned i = 0; i < std::max(count, 1u); ++i) {
        std::cout << kind.log[i];
        if (i < count) std::visit([](const auto& arg) { std::cout << arg; }, req.GetArg(i));
    }
    if (kind.logLineEnd) std::cout << std::endl;
}

void SendToBrowser(CefRefPtr<CefBrowser> browser, const CUIRequest& req) {
    const UIRequestKind& kind = *req.m_kind;
    if (!kind.message) return;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kind.message);
    if (kind.messageCarriesArgs) {
        CefListValue& list = *message->GetArgumentList();
        for (unsigned i = 0; i < kind.ArgCount(); ++i) {
            // Argument i goes to list index i, so the browser side reads the arguments from index
            // 0 in table order.
            std::visit(ArgSetter{list, static_cast<int>(i)}, req.GetArg(i));
        }
    }
    if (browser) browser->SendProcessMessage(PID_BROWSER, message);
}

}  // namespace

UIApp::UIApp() { std::cerr << "Created app on thread " << GetCurrentThreadId() << "\n"; }

bool UIApp::OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                               CefRefPtr<CefRequest> request, NavigationType, bool) {
    const std::string url = request->GetURL().ToString();
    std::cout << "Request to " << url << std::endl;
    const CUIRequest req(url);
    std::cerr << "Request on " << GetCurrentThreadId() << "\n";
    if (!req.m_kind) {
        std::cout << "unknown" << std::endl;
        return false;
    }
    LogRequest(req);
    SendToBrowser(browser, req);
    return true;
}
