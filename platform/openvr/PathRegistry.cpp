#include "openvr/PathRegistry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace openvr {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Reads a JSON text far enough to find the top-level "runtime" array, checking the
// whole text's syntax on the way (RFC 8259); other values are read and dropped.
class CJsonReader {
public:
    explicit CJsonReader(std::string_view text) : m_text(text) {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
    }

    std::optional<std::string> FirstRuntime() {
        SkipSpace();
        if (!Object(0)) return std::nullopt;
        SkipSpace();
        if (m_pos != m_text.size()) return std::nullopt;
        return m_runtime;
    }

private:
    // Deep enough for any registry; bounds the recursion on a hostile file.
    static constexpr int kMaxDepth = 64;

    void SkipSpace() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }

    bool Take(char c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool Literal(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }

    bool Value(int depth) {
        if (depth > kMaxDepth || m_pos >= m_text.size()) return false;
        switch (m_text[m_pos]) {
            case '{':
                return Object(depth);
            case '[':
                return Array(depth, nullptr);
            case '"':
                return String(nullptr);
            case 't':
                return Literal("true");
            case 'f':
                return Literal("false");
            case 'n':
                return Literal("null");
            default:
                return Number();
        }
    }

    bool Object(int depth) {
        if (!Take('{')) return false;
        SkipSpace();
        if (Take('}')) return true;
        do {
            SkipSpace();
            std::string key;
            if (!String(&key)) return false;
            SkipSpace();
            if (!Take(':')) return false;
            SkipSpace();
            if (depth == 0 && key == "runtime" && m_pos < m_text.size() && m_text[m_pos] == '[') {
                std::vector<std::optional<std::string>> entries;
                if (!Array(depth + 1, &entries)) return false;
                // A later key of the same name replaces the earlier, as in a map.
                m_runtime.reset();
                if (!entries.empty()) m_runtime = entries.front();
            } else if (!Value(depth + 1)) {
                return false;
            }
            SkipSpace();
        } while (Take(','));
        return Take('}');
    }

    // elements: where each element goes when it is a string, else nothing; may be null.
    bool Array(int depth, std::vector<std::optional<std::string>>* elements) {
        if (!Take('[')) return false;
        SkipSpace();
        if (Take(']')) return true;
        do {
            SkipSpace();
            if (elements && m_pos < m_text.size() && m_text[m_pos] == '"') {
                std::string s;
                if (!String(&s)) return false;
                elements->push_back(std::move(s));
            } else if (!Value(depth + 1)) {
                return false;
            } else if (elements) {
                elements->push_back(std::nullopt);
            }
            SkipSpace();
        } while (Take(','));
        return Take(']');
    }

    bool Number() {
        const size_t start = m_pos;
        Take('-');
        auto digits = [this] {
            const size_t from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') ++m_pos;
            return m_pos - from;
        };
        if (Take('0')) {
        } else if (digits() == 0) {
            return false;
        }
        if (Take('.') && digits() == 0) return false;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (digits() == 0) return false;
        }
        return m_pos > start;
    }

    bool Hex4(unsigned& code) {
        if (m_pos + 4 > m_text.size()) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= unsigned(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= unsigned(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= unsigned(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // out may be null: the string is checked and dropped.
    bool String(std::string* out) {
        if (!Take('"')) return false;
        std::string s;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                if (out) *out = std::move(s);
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                s += c;
                continue;
            }
            if (m_pos >= m_text.size()) return false;
            switch (m_text[m_pos++]) {
                case '"':
                    s += '"';
                    break;
                case '\\':
                    s += '\\';
                    break;
                case '/':
                    s += '/';
                    break;
                case 'b':
                    s += '\b';
                    break;
                case 'f':
                    s += '\f';
                    break;
                case 'n':
                    s += '\n';
                    break;
                case 'r':
                    s += '\r';
                    break;
                case 't':
                    s += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!Hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00) {
                        unsigned low = 0;
                        if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 ||
                            low >= 0xE000) {
                            return false;
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        return false;
                    }
                    AppendUtf8(s, code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::optional<std::string> m_runtime;
};

}  // namespace

std::optional<std::string> FirstRuntimeEntry(std::string_view json) {
    return CJsonReader(json).FirstRuntime();
}

std::optional<std::string> PathRegistryFile() {
    if (const char* file = NonEmptyEnv("VR_PATHREG_OVERRIDE")) return file;
    if (const char* config = NonEmptyEnv("XDG_CONFIG_HOME")) {
        return std::string(config) + "/openvr/openvrpaths.vrpath";
    }
    if (const char* home = NonEmptyEnv("HOME")) {
        return std::string(home) + "/.config/openvr/openvrpaths.vrpath";
    }
    return std::nullopt;
}

std::optional<std::string> FindRuntimeFolder() {
    if (const char* folder = NonEmptyEnv("VR_OVERRIDE")) return folder;
    const std::optional<std::string> file = PathRegistryFile();
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<std::string> folder = FirstRuntimeEntry(text.str());
    if (folder && folder->empty()) return std::nullopt;
    return folder;
}

}  // namespace openvr
