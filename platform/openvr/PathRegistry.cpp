#include "openvr/PathRegistry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "win32/Files.h"
#include "win32/Kernel.h"

namespace openvr {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string NotRegular(mode_t mode) {
    const char* kind = "not a regular file";
    if (S_ISDIR(mode)) kind = "a folder, not a regular file";
    if (S_ISFIFO(mode)) kind = "a FIFO, not a regular file";
    if (S_ISSOCK(mode)) kind = "a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) kind = "a device, not a regular file";
    return std::string("it is ") + kind;
}

enum class FileRead { Read, Missing, Failed };

// Reads the registry whole, as every file read by name is read (a regular file only,
// never waited on); why says what went wrong when it fails.
FileRead ReadRegistry(const std::string& path, std::string& text, std::string& why) {
    std::vector<BYTE> bytes;
    if (ReadRegularFile(path, bytes)) {
        text.assign(bytes.begin(), bytes.end());
        return FileRead::Read;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileRead::Missing;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        why = NotRegular(info.st_mode);
        return FileRead::Failed;
    }
    char message[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   message, sizeof message, nullptr);
    why = message;
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.')) {
        why.pop_back();
    }
    if (why.empty()) why = "error " + std::to_string(error);
    return FileRead::Failed;
}

// The parser's message quotes what it last read: bytes that would not print are
// shown as '?', so the log line stays text.
std::string Printable(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) c = '?';
    }
    return text;
}

// The first element of the top-level object's "runtime" array. Nothing, with why
// empty, when the array is missing or empty; nothing, with why set, when the text is
// not such an object. Of repeated keys the last counts.
std::optional<std::string> FirstRuntimeEntry(const std::string& text, std::string& why) {
    nlohmann::json registry;
    try {
        registry = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        std::string message = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 19: ..."
        if (const size_t end = message.find("] "); message[0] == '[' && end != std::string::npos) {
            message.erase(0, end + 2);
        }
        why = "not JSON: " + Printable(message);
        return std::nullopt;
    }
    if (!registry.is_object()) {
        why = "its top level is not a JSON object";
        return std::nullopt;
    }
    const auto runtime = registry.find("runtime");
    if (runtime == registry.end() || runtime->is_null()) return std::nullopt;
    if (!runtime->is_array()) {
        why = "its \"runtime\" entry is not an array";
        return std::nullopt;
    }
    if (runtime->empty()) return std::nullopt;
    if (!runtime->front().is_string()) {
        why = "the first element of its \"runtime\" array is not a string";
        return std::nullopt;
    }
    return runtime->front().get<std::string>();
}

}  // namespace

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

RuntimeLocation FindRuntimeFolder() {
    if (const char* folder = NonEmptyEnv("VR_OVERRIDE")) return {folder, {}};
    const std::optional<std::string> file = PathRegistryFile();
    if (!file) return {};
    std::string text, why;
    switch (ReadRegistry(*file, text, why)) {
        case FileRead::Missing:
            return {};
        case FileRead::Failed:
            break;
        case FileRead::Read:
            if (std::optional<std::string> folder = FirstRuntimeEntry(text, why);
                folder && !folder->empty()) {
                return {std::move(folder), {}};
            }
            if (why.empty()) {
                return {std::nullopt,
                        "OpenVR path registry " + *file + " registers no runtime (110)"};
            }
            break;
    }
    return {std::nullopt,
            "OpenVR path registry " + *file + " could not be read: " + why + " (110)"};
}

}  // namespace openvr
