/*
 * Implements the value types behind the factories of CefValues.h. Each is a self-deleting counted
 * object whose fields sit behind a mutex, so one thread can fill a list or request while another
 * reads it. A process message owns its argument list from construction and hands out that same
 * list, so arguments set on it travel with the message.
 */
#include "cef/CefValues.h"

#include <mutex>
#include <variant>
#include <vector>

namespace {

// Guarded: a message is filled on one thread and read on another.
class ListValue : public CefListValue {
public:
    size_t GetSize() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.size();
    }
    bool SetString(size_t index, const CefString& value) override { return Set(index, value); }
    bool SetDouble(size_t index, double value) override { return Set(index, value); }
    bool SetInt(size_t index, int value) override { return Set(index, value); }
    CefString GetString(size_t index) override { return Get<CefString>(index); }
    double GetDouble(size_t index) override { return Get<double>(index); }
    int GetInt(size_t index) override { return Get<int>(index); }

private:
    using Value = std::variant<std::monostate, CefString, double, int>;

    bool Set(size_t index, Value value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Writing past the end grows the list with empty slots: SetInt(3, 7) on an empty list
        // gives size 4, and indices 0 to 2 then read as zero of any type.
        if (index >= m_values.size()) m_values.resize(index + 1);
        m_values[index] = std::move(value);
        return true;
    }
    template <typename T>
    T Get(size_t index) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An index out of range, an empty slot or a slot of another type all give T(): an int 0, a
        // double 0.0 or an empty string.
        if (index >= m_values.size()) return T();
        const T* value = std::get_if<T>(&m_values[index]);
        return value ? *value : T();
    }

    std::mutex m_mutex;
    std::vector<Value> m_values;
    CEF_IMPLEMENT_REFCOUNTING(ListValue);
};

class ProcessMessage : public CefProcessMessage {
public:
    explicit ProcessMessage(const CefString& name)
        : m_name(name), m_arguments(CefListValue::Create()) {}
    CefString GetName() override { return m_name; }
    CefRefPtr<CefListValue> GetArgumentList() override { return m_arguments; }

private:
    const CefString m_name;
    const CefRefPtr<CefListValue> m_arguments;
    CEF_IMPLEMENT_REFCOUNTING(ProcessMessage);
};

class Request : public CefRequest {
public:
    CefString GetURL() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_url;
    }
    void SetURL(const CefString& url) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_url = url;
    }

private:
    std::mutex m_mutex;
    CefString m_url;
    CEF_IMPLEMENT_REFCOUNTING(Request);
};

}  // namespace

CefRefPtr<CefListValue> CefListValue::Create() { return new ListValue(); }

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
    return new ProcessMessage(name);
}

CefRefPtr<CefRequest> CefRequest::Create() { return new Request(); }
