#include "win32/Streams.h"

#include <iostream>
#include <streambuf>
#include <string>

#include "win32/Text.h"

namespace {

// A wide stream buffer without a buffer of its own: every character written goes
// on at once, as UTF-8, into the byte stream's buffer, so the order between the
// narrow and the wide stream is the order of the writes.
class CWideStreamBridge : public std::wstreambuf {
public:
    explicit CWideStreamBridge(std::ostream& target) : m_target(target) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        wchar_t ch = traits_type::to_char_type(c);
        return Write(&ch, 1) ? c : traits_type::eof();
    }

    std::streamsize xsputn(const wchar_t* text, std::streamsize count) override {
        return Write(text, count) ? count : 0;
    }

    int sync() override { return m_target.flush() ? 0 : -1; }

private:
    bool Write(const wchar_t* text, std::streamsize count) {
        std::string bytes =
            WideToUtf8Text(std::wstring_view(text, static_cast<std::size_t>(count)));
        std::streambuf* target = m_target.rdbuf();
        if (!target) return false;
        auto size = static_cast<std::streamsize>(bytes.size());
        return target->sputn(bytes.data(), size) == size;
    }

    std::ostream& m_target;
};

}  // namespace

void InstallWideStreamBridge() {
    // The standard streams are flushed after static objects are destroyed, so the
    // bridges must outlive them: they are made once and never freed.
    static CWideStreamBridge* outBridge = new CWideStreamBridge(std::cout);
    static CWideStreamBridge* errBridge = new CWideStreamBridge(std::cerr);
    static CWideStreamBridge* logBridge = new CWideStreamBridge(std::clog);
    std::wcout.rdbuf(outBridge);
    std::wcerr.rdbuf(errBridge);
    std::wclog.rdbuf(logBridge);
    std::wcerr.setf(std::ios_base::unitbuf);
}
