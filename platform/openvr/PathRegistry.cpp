#include "openvr/PathRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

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

// Reads a regular file whole; why says what went wrong when it fails. Nothing else is
// opened, and the open itself cannot wait, so a FIFO put in the file's place between
// the look and the open is refused too.
FileRead ReadRegularFile(const std::string& path, std::string& text, std::string& why) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileRead::Missing;
        why = std::strerror(errno);
        return FileRead::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        why = NotRegular(info.st_mode);
        return FileRead::Failed;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return FileRead::Failed;
    }
    FileRead result = FileRead::Read;
    if (fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        result = FileRead::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        why = NotRegular(info.st_mode);
        result = FileRead::Failed;
    }
    char buffer[4096];
    while (result == FileRead::Read) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            result = FileRead::Failed;
        }
    }
    close(fd);
    return result;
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
    switch (ReadRegularFile(*file, text, why)) {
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
