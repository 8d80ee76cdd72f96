/*
 * Runs each download's Continue call on its own detached thread, so the calling handler returns
 * immediately.
 */
#include "ui/DownloadContinueTask.h"

#include <thread>
#include <utility>

void DownloadContinueTask::Start(CefRefPtr<CefBeforeDownloadCallback> callback,
                                 const CefString& suggestedName) {
    std::thread(DownloadContinueTask{std::move(callback), suggestedName}).detach();
}
