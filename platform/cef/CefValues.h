#pragma once
// Values that travel between a page and the program: argument lists, process messages
// and navigation requests. All of them may be made and read on any thread.

#include <cstddef>

#include "cef/CefBase.h"
#include "cef/CefString.h"

// A list of typed values; reading an index as another type than it holds gives the
// type's zero.
class CefListValue : public virtual CefBase {
public:
    static CefRefPtr<CefListValue> Create();

    virtual size_t GetSize() = 0;
    virtual bool SetString(size_t index, const CefString& value) = 0;
    virtual bool SetDouble(size_t index, double value) = 0;
    virtual bool SetInt(size_t index, int value) = 0;
    virtual CefString GetString(size_t index) = 0;
    virtual double GetDouble(size_t index) = 0;
    virtual int GetInt(size_t index) = 0;
};

// A named message with an argument list, sent by a page's side to the browser's
// client (CefBrowser::SendProcessMessage, CefClient::OnProcessMessageReceived).
class CefProcessMessage : public virtual CefBase {
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString& name);

    virtual CefString GetName() = 0;
    virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};

// A navigation's request as the navigation hook sees it.
class CefRequest : public virtual CefBase {
public:
    static CefRefPtr<CefRequest> Create();

    virtual CefString GetURL() = 0;
    virtual void SetURL(const CefString& url) = 0;
};
