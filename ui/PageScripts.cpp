#include "ui/PageScripts.h"

#include <cstdio>
#include <sstream>
#include <string_view>

#include "core/Globals.h"

// After the layers' headers: GLib defines TRUE and FALSE as macros.
#include <glib.h>

namespace {

// What goes into a page must be UTF-8, and neither an engine's error text nor a file
// name is bound to be (Linux file names are bytes): other bytes become U+FFFD.
std::string ValidUtf8(std::string_view text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

std::string HtmlEscaped(std::string_view text) {
    gchar* escaped = g_markup_escape_text(ValidUtf8(text).c_str(), -1);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// A double-quoted literal that survives inside an inline <script> too: "</" cannot end
// the script element, and the line separators U+2028/2029 cannot end the line.
std::string JsStringLiteral(std::string_view raw) {
    const std::string valid = ValidUtf8(raw);
    const std::string_view text = valid;
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::string_view rest = text.substr(i);
        if (c == '\\' || c == '"' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            out += rest[2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (rest.starts_with("</")) {
            out += "<\\/";
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string MainScriptUrl() { return g_FileUrlPrefix + "assets/js/main.js"; }

std::string LibraryScriptUrl() { return g_FileUrlPrefix + "assets/js/library.js"; }

void RunPageScript(CefRefPtr<CefBrowser> browser, const std::string& code,
                   const std::string& scriptUrl) {
    if (!browser) return;
    if (CefRefPtr<CefFrame> frame = browser->GetMainFrame()) {
        frame->ExecuteJavaScript(code, scriptUrl, 0);
    }
}

std::string MakeErrorPage(const std::string& failedUrl, const std::string& errorText,
                          int errorCode) {
    return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + HtmlEscaped(failedUrl) +
           " with error " + HtmlEscaped(errorText) + " (" + std::to_string(errorCode) +
           ").</h2></body></html>";
}

std::string MakeLibraryScript(const std::vector<MediaRecord>& media) {
    std::ostringstream script;
    script << "var data = {media:[";
    bool first = true;
    for (const MediaRecord& record : media) {
        if (!first) script << ",";
        first = false;
        script << "{fname:" << JsStringLiteral(record.fname)
               << ", id:" << JsStringLiteral(std::to_string(record.id))
               << ", title:" << JsStringLiteral(record.title)
               << ", desc:" << JsStringLiteral(record.desc) << "}";
    }
    script << "]}; createLibrary(data);";
    return script.str();
}
