#pragma once
// What the program sends into its pages: scripts run in a page's main frame, the error
// page of a failed load and the media library's script.

#include <string>
#include <vector>

#include "cef/Cef.h"
#include "core/MediaRecord.h"

// The addresses scripts are run under, for the page's error reports.
std::string MainScriptUrl();
std::string LibraryScriptUrl();

// Runs `code` in the browser's main frame from line 0; nothing when there is no
// browser. Any thread may call it (the engine queues scripts from other threads).
void RunPageScript(CefRefPtr<CefBrowser> browser, const std::string& code,
                   const std::string& scriptUrl);

// The one-line page shown in a frame whose load failed; the address and the error text
// are HTML-escaped.
std::string MakeErrorPage(const std::string& failedUrl, const std::string& errorText,
                          int errorCode);

// "var data = {media:[...]}; createLibrary(data);" with one object per record; every
// field is a JavaScript string literal, whatever the record holds.
std::string MakeLibraryScript(const std::vector<MediaRecord>& media);
