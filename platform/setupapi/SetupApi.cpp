/*
 * Serves SetupAPI's device-interface walk from a snapshot of the USB bus. SetupDiGetClassDevsW
 * builds the list of device paths once and registers it in g_sets, and every later call looks that
 * handle up there. SetupDiEnumDeviceInterfaces stamps the chosen member, plus one, into the
 * caller's interface record. SetupDiGetDeviceInterfaceDetailW reads that number back to pick the
 * path it copies out, so a record refers to a member of the set that filled it.
 * SetupDiDestroyDeviceInfoList drops the set from the table.
 */
#include "setupapi/SetupApi.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "win32/Files.h"
#include "win32/HandleTable.h"
#include "win32/Kernel.h"
#include "win32/Text.h"

namespace fs = std::filesystem;

namespace {

// Used when LUMAVIEW_USB_ROOT is unset or empty.
constexpr const char* kDefaultUsbRoot = "/sys/bus/usb/devices";

struct DeviceInfoSet {
    std::vector<std::wstring> devicePaths;
};

// Every HDEVINFO given out is a key of this table, so a handle it does not hold is rejected in
// FindSet and at destruction.
HandleTable<DeviceInfoSet> g_sets;

// Sysfs attributes are a page at most; anything longer is no USB id or serial number.
constexpr std::size_t kAttributeLimit = 4096;

// The first line of a sysfs attribute file; nothing when the file is missing, empty or
// not a regular file (a FIFO in its place is refused, never waited on).
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::vector<BYTE> bytes;
    if (!ReadRegularFile(file.string(), bytes, kAttributeLimit) || bytes.empty()) {
        return std::nullopt;
    }
    // Keeps the text before the first newline and strips trailing whitespace, including a carriage
    // return, so "abcd\n" becomes "abcd".
    std::string line(bytes.begin(), std::find(bytes.begin(), bytes.end(), BYTE('\n')));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// A USB id as the device path writes it: four lower-case hex digits.
std::optional<std::string> UsbId(const std::optional<std::string>& text) {
    // Exactly four hex digits, so "ABCD" becomes "abcd" while "bcd" (three digits) or "abcd0" is
    // rejected and the device is skipped.
    if (!text || text->size() != 4 || !std::all_of(text->begin(), text->end(), [](unsigned char c) {
            return std::isxdigit(c) != 0;
        })) {
        return std::nullopt;
    }
    std::string id = *text;
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

std::string GuidText(const GUID& guid) {
    // The braces, 32 hex digits and four dashes make 38 characters, which fits with the terminator
    // in 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::vector<std::wstring> UsbDevicePaths() {
    const char* configured = std::getenv("LUMAVIEW_USB_ROOT");
    const fs::path root = configured && *configured ? configured : kDefaultUsbRoot;
    std::vector<std::string> entries;
    std::error_code error;
    // The error_code form leaves the loop empty when the root cannot be opened, so the set comes
    // out empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        entries.push_back(entry.path().filename().string());
    }
    // Sorting makes member indices follow the entry names rather than directory order; as plain
    // strings "1-1.4" sorts before "1-10", which sorts before "1-2".
    std::sort(entries.begin(), entries.end());

    const std::string interfaceClass = GuidText(GUID_DEVINTERFACE_USB_DEVICE);
    std::vector<std::wstring> paths;
    for (const std::string& name : entries) {
        const fs::path device = root / name;
        std::optional<std::string> vendor = UsbId(ReadAttribute(device / "idVendor"));
        std::optional<std::string> product = UsbId(ReadAttribute(device / "idProduct"));
        // Entries without two valid ids, such as interface folders, are not devices and give no
        // path.
        if (!vendor || !product) continue;
        std::string instance = ReadAttribute(device / "serial").value_or("");
        if (instance.empty()) instance = name;
        paths.push_back(Utf8ToWideText("\\\\?\\usb#vid_" + *vendor + "&pid_" + *product + "#" +
                                       instance + "#" + interfaceClass));
    }
    return paths;
}

std::shared_ptr<DeviceInfoSet> FindSet(HDEVINFO set) {
    std::shared_ptr<DeviceInfoSet> found = g_sets.Find(set);
    // The caller returns FALSE at once, so this is the only error set for an unknown handle.
    if (!found) SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags) {
    // The flags are checked first, so a call lacking DIGCF_DEVICEINTERFACE gets
    // ERROR_INVALID_FLAGS even with a null class.
    if (!(flags & DIGCF_DEVICEINTERFACE)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return INVALID_HANDLE_VALUE;
    }
    if (!classGuid || enumerator) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceInfoSet>();
    // Any other class still gets a valid, empty set, which the caller must destroy like any other.
    if (*classGuid == GUID_DEVINTERFACE_USB_DEVICE) set->devicePaths = UsbDevicePaths();
    return g_sets.Add(std::move(set));
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA deviceInfoData,
                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                 PSP_DEVICE_INTERFACE_DATA interfaceData) {
    std::shared_ptr<DeviceInfoSet> devices = FindSet(set);
    if (!devices) return FALSE;
    if (deviceInfoData || !interfaceClassGuid || !interfaceData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // An unknown class and an index past the end both give ERROR_NO_MORE_ITEMS, which ends a
    // caller's counting loop.
    if (*interfaceClassGuid != GUID_DEVINTERFACE_USB_DEVICE ||
        memberIndex >= devices->devicePaths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    interfaceData->InterfaceClassGuid = GUID_DEVINTERFACE_USB_DEVICE;
    interfaceData->Flags = SPINT_ACTIVE;
    // Which member of the set the record stands for, counted from 1.
    interfaceData->Reserved = memberIndex + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      DWORD* requiredSize, PSP_DEVINFO_DATA deviceInfoData) {
    std::shared_ptr<DeviceInfoSet> devices = FindSet(set);
    if (!devices) return FALSE;
    // Reserved 0 means the record was never filled by SetupDiEnumDeviceInterfaces, and the upper
    // bound stops a member number stamped by a larger set from indexing past this one.
    if (!interfaceData || interfaceData->Reserved == 0 ||
        interfaceData->Reserved > devices->devicePaths.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // These size checks come after the Reserved checks, so a record with a bad member number
    // reports ERROR_INVALID_PARAMETER even when its cbSize is also wrong.
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (detail && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) ||
        (!detail && detailSize != 0) ||
        (deviceInfoData && deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const std::size_t member = interfaceData->Reserved - 1;
    const std::wstring& path = devices->devicePaths[member];
    // offsetof counts only the header before DevicePath, so the declared one-element array is not
    // counted twice; the path's characters and its terminator are added as WCHARs.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                           (path.size() + 1) * sizeof(WCHAR));
    // requiredSize and deviceInfoData are filled before the size test, so a pure size query also
    // receives them.
    if (requiredSize) *requiredSize = needed;
    if (deviceInfoData) {
        deviceInfoData->ClassGuid = GUID{};
        deviceInfoData->DevInst = static_cast<DWORD>(member + 1);
        deviceInfoData->Reserved = member + 1;
    }
    // A null detail is only accepted with size 0, which is always below needed, so detail is
    // non-null past this point.
    if (detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    WCHAR* out = detail->DevicePath;
    // copy writes no terminator, so the next line adds it.
    path.copy(out, path.size());
    out[path.size()] = L'\0';
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    // A handle already destroyed is no longer in the table and fails here.
    if (!g_sets.Remove(set)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
