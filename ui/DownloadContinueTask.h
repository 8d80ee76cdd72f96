#pragma once
// Lets a download go ahead off the engine's thread: the engine's save dialog is shown
// for the suggested name and the handler that started the download does not wait.

#include "cef/Cef.h"

struct DownloadContinueTask {
    // Hands the task to a new detached thread, which calls Continue(suggestedName,
    // true) and ends; the task keeps its own reference to the callback and its own copy
    // of the name.
    static void Start(CefRefPtr<CefBeforeDownloadCallback> callback, const CefString& suggestedName);

    void operator()() const { callback->Continue(suggestedName, true); }

    CefRefPtr<CefBeforeDownloadCallback> callback;
    CefString suggestedName;
};
