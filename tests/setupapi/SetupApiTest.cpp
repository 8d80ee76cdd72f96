// The USB device-interface walk over a bus folder laid out like /sys/bus/usb/devices.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "NonRegularFiles.h"
#include "TempFolder.h"
#include "setupapi/SetupApi.h"
#include "win32/Kernel.h"

namespace fs = std::filesystem;

namespace {

// Every expected device path ends with this text, after the vendor and product ids and the serial
// or entry name.
const std::wstring kSuffix = L"#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Builds a temporary bus folder and points LUMAVIEW_USB_ROOT at its devices folder for as long as
// the object lives; device folders sit under real and are reached through links, as in sysfs.
class FakeBus {
public:
    // m_root is built from m_folder and m_env from m_root, so the members must stay declared in
    // this order: folder, root, then environment.
    FakeBus() : m_root(m_folder / "devices"), m_env("LUMAVIEW_USB_ROOT", m_root.string()) {
        fs::create_directories(m_root);
        fs::create_directories(m_folder / "real");
    }

    // Sysfs lists each device as a link to its folder elsewhere; attributes are files
    // whose one line ends in a line feed.
    void Add(const std::string& entry, const std::map<std::string, std::string>& attributes) {
        const fs::path real = m_folder / "real" / entry;
        fs::create_directories(real);
        // An empty value still writes a file holding only a line feed, as entry 1-3's serial does
        // below.
        for (const auto& [name, value] : attributes) std::ofstream(real / name) << value << '\n';
        // The link carries the entry's name, which the expected paths use wherever the serial file
        // is missing or empty.
        fs::create_directory_symlink(real, m_root / entry);
    }
    const fs::path& Root() const { return m_root; }

private:
    TempFolder m_folder;
    fs::path m_root;
    ScopedEnv m_env;
};

// Every walk starts from this set of present devices listed by device interface; without
// DIGCF_DEVICEINTERFACE the call fails, as SetsAndTheirFailures shows.
HDEVINFO UsbDevices() {
    return SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
}

SP_DEVICE_INTERFACE_DATA InterfaceData() {
    SP_DEVICE_INTERFACE_DATA data{};
    // cbSize must hold the structure's own size before enumeration fills in the rest.
    data.cbSize = sizeof data;
    return data;
}

// Every interface's path, walked as the renderer's probe walks: the size, then a
// zeroed block of that size with the fixed part's size in cbSize.
std::vector<std::wstring> Walk(HDEVINFO devices, DWORD& endError) {
    std::vector<std::wstring> paths;
    SP_DEVICE_INTERFACE_DATA data = InterfaceData();
    // The loop ends at the first index the enumeration refuses; endError then records why.
    for (DWORD index = 0;
         SetupDiEnumDeviceInterfaces(devices, nullptr, &GUID_DEVINTERFACE_USB_DEVICE, index, &data);
         ++index) {
        EXPECT_EQ(data.InterfaceClassGuid, GUID_DEVINTERFACE_USB_DEVICE);
        DWORD needed = 0;
        // Called with no buffer, so it must fail with ERROR_INSUFFICIENT_BUFFER and report the
        // full block size in needed.
        EXPECT_FALSE(
            SetupDiGetDeviceInterfaceDetailW(devices, &data, nullptr, 0, &needed, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(
            HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed));
        // cbSize is the fixed part's size (8 bytes, as DetailSizeAndRecordChecks asserts), not the
        // block's; a cbSize of the whole block is refused.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        EXPECT_TRUE(
            SetupDiGetDeviceInterfaceDetailW(devices, &data, detail, needed, nullptr, &device));
        paths.emplace_back(detail->DevicePath);
        // The needed size is the offset of DevicePath plus the path and its terminating null; with
        // the offset of 4 used below, a 40-character path needs 4 + 41 * 2 = 86 bytes.
        EXPECT_EQ(needed, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                              (paths.back().size() + 1) * sizeof(WCHAR));
        HeapFree(GetProcessHeap(), 0, detail);
    }
    // Read straight after the failing enumeration, before another call can change the last error.
    endError = GetLastError();
    return paths;
}

}  // namespace

TEST(SetupApi, WalksTheUsbDevicesInEntryOrder) {
    FakeBus bus;
    bus.Add("usb1", {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"serial", "0000:00:14.0"}});
    bus.Add("1-2", {{"idVendor", "046D"}, {"idProduct", "C52B"}});  // no serial number
    bus.Add("1-1", {{"idVendor", "2833"}, {"idProduct", "0031"}, {"serial", "WMHD301K300ABC"}});
    // An interface folder without vendor or product ids yields no path.
    bus.Add("1-1:1.0", {{"bInterfaceClass", "03"}, {"bInterfaceNumber", "00"}});
    bus.Add("1-3", {{"idVendor", "0bda"}, {"idProduct", "5411"}, {"serial", ""}});
    // Dropped from the walk for lacking idProduct.
    bus.Add("1-4", {{"idVendor", "0bda"}});  // an odd entry without a product id

    HDEVINFO devices = UsbDevices();
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);
    DWORD endError = 0;
    // Paths come out sorted by entry name rather than in the order added, with hex ids lowercased
    // (046D becomes 046d) and the entry name used when the serial is missing (1-2) or empty (1-3).
    EXPECT_EQ(Walk(devices, endError), (std::vector<std::wstring>{
                                           L"\\\\?\\usb#vid_2833&pid_0031#WMHD301K300ABC" + kSuffix,
                                           L"\\\\?\\usb#vid_046d&pid_c52b#1-2" + kSuffix,
                                           L"\\\\?\\usb#vid_0bda&pid_5411#1-3" + kSuffix,
                                           L"\\\\?\\usb#vid_1d6b&pid_0002#0000:00:14.0" + kSuffix,
                                       }));
    // Once past the last device, enumeration fails with ERROR_NO_MORE_ITEMS.
    EXPECT_EQ(endError, ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));
}

// An attribute that is no regular file reads as missing: a FIFO in its place would
// otherwise hold the walk, and start-up with it, in the open for good.
TEST(SetupApi, AttributesThatAreNoRegularFilesReadAsMissing) {
    FakeBus bus;
    bus.Add("1-1", {{"idVendor", "2833"}, {"idProduct", "0031"}});
    std::vector<fs::path> fifos;
    for (NonRegular kind : kNonRegularKinds) {
        // One entry per non-regular kind, named 2- plus the kind's number, each with a valid
        // product id and serial.
        const std::string entry = std::string("2-") + std::to_string(static_cast<int>(kind));
        bus.Add(entry, {{"idProduct", "0031"}, {"serial", "S"}});
        // canonical follows the link, so the attribute is replaced in the real folder, not under
        // the link.
        const fs::path vendor = fs::canonical(bus.Root() / entry) / "idVendor";
        MakeNonRegular(kind, vendor);
        if (kind == NonRegular::Fifo) fifos.push_back(vendor);
    }
    FifoRelease release(fifos);

    HDEVINFO devices = UsbDevices();
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);
    DWORD endError = 0;
    // Only the regular entry 1-1 remains; each 2- entry is dropped because its vendor id reads as
    // missing.
    EXPECT_EQ(Walk(devices, endError), (std::vector<std::wstring>{
                                           L"\\\\?\\usb#vid_2833&pid_0031#1-1" + kSuffix,
                                       }));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));
}

TEST(SetupApi, DetailSizeAndRecordChecks) {
    FakeBus bus;
    bus.Add("1-1", {{"idVendor", "2833"}, {"idProduct", "0031"}});
    const std::wstring path = L"\\\\?\\usb#vid_2833&pid_0031#1-1" + kSuffix;
    // The cbSize field plus the path and its null in two-byte characters, which matches Walk's
    // offsetof check.
    const DWORD needed = static_cast<DWORD>(sizeof(DWORD) + (path.size() + 1) * sizeof(WCHAR));
    // A DWORD and one WCHAR make 6 bytes, padded to 8; the case with a cbSize of 6 below is
    // refused.
    EXPECT_EQ(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W), 8u);

    HDEVINFO devices = UsbDevices();
    SP_DEVICE_INTERFACE_DATA data = InterfaceData();
    ASSERT_TRUE(
        SetupDiEnumDeviceInterfaces(devices, nullptr, &GUID_DEVINTERFACE_USB_DEVICE, 0, &data));

    std::vector<std::byte> block(needed + 16);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
    struct Case {
        const char* what;
        bool withRecord;
        DWORD cbSize;
        DWORD size;
        DWORD error;  // ERROR_SUCCESS: the call succeeds
    } cases[] = {
        {"size query", false, 0, 0, ERROR_INSUFFICIENT_BUFFER},
        {"one character short", true, 8, needed - DWORD{sizeof(WCHAR)}, ERROR_INSUFFICIENT_BUFFER},
        {"exact size", true, 8, needed, ERROR_SUCCESS},
        {"cbSize of the whole block", true, needed, needed, ERROR_INVALID_USER_BUFFER},
        {"cbSize of two-byte characters", true, 6, needed, ERROR_INVALID_USER_BUFFER},
        {"size without a record", false, 0, needed, ERROR_INVALID_USER_BUFFER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled each time, so a successful call must write the whole path and its terminator
        // itself.
        std::fill(block.begin(), block.end(), std::byte{0x55});
        detail->cbSize = c.cbSize;
        DWORD required = 0;
        // Cleared, so a succeeding call is checked against ERROR_SUCCESS even if it sets no error.
        SetLastError(ERROR_SUCCESS);
        BOOL ok = SetupDiGetDeviceInterfaceDetailW(devices, &data, c.withRecord ? detail : nullptr,
                                                   c.size, &required, nullptr);
        EXPECT_EQ(ok, c.error == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), c.error);
        // After ERROR_INVALID_USER_BUFFER the reported size is not checked; every other case,
        // including the short one, must report needed.
        if (c.error != ERROR_INVALID_USER_BUFFER) {
            EXPECT_EQ(required, needed);
        }
        if (ok) {
            EXPECT_EQ(std::wstring(detail->DevicePath), path);
        }
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));
}

TEST(SetupApi, SetsAndTheirFailures) {
    FakeBus bus;
    bus.Add("1-1", {{"idVendor", "2833"}, {"idProduct", "0031"}});

    // Not a walk of device interfaces, or no class: no set at all.
    SetLastError(ERROR_SUCCESS);
    // DIGCF_PRESENT alone asks for no interface walk, so no set is made.
    EXPECT_EQ(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr, DIGCF_PRESENT),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_DEVICEINTERFACE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Another class, or a bus folder that is not there: an empty set.
    const GUID otherClass{
        0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    // An unknown interface class gives a valid but empty set.
    HDEVINFO other = SetupDiGetClassDevsW(&otherClass, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
    // For the rest of the test the bus root is a folder that does not exist; the set made next is
    // empty, not a failure.
    ScopedEnv missing("LUMAVIEW_USB_ROOT", (bus.Root() / "missing").string());
    HDEVINFO none = UsbDevices();
    for (HDEVINFO empty : {other, none}) {
        ASSERT_NE(empty, INVALID_HANDLE_VALUE);
        SP_DEVICE_INTERFACE_DATA data = InterfaceData();
        EXPECT_FALSE(
            SetupDiEnumDeviceInterfaces(empty, nullptr, &GUID_DEVINTERFACE_USB_DEVICE, 0, &data));
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
        // This also destroys none, so the calls below use a stale handle.
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(empty));
    }

    // A destroyed set is no set.
    SP_DEVICE_INTERFACE_DATA data = InterfaceData();
    EXPECT_FALSE(
        SetupDiEnumDeviceInterfaces(none, nullptr, &GUID_DEVINTERFACE_USB_DEVICE, 0, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Destroying the same set a second time fails too.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(none));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
