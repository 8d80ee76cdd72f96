#pragma once
// SetupAPI's walk of device interfaces, for the one class this platform knows: USB
// devices, read from sysfs (/sys/bus/usb/devices, or the folder named by
// LUMAVIEW_USB_ROOT, read at each SetupDiGetClassDevsW).
//
// Every folder there with idVendor and idProduct files is a device (interface entries
// such as "1-1:1.0" have neither), taken in the order of the entry names. Its
// interface's device path has the system's form
//   \\?\usb#vid_<vendor>&pid_<product>#<instance>#{a5dcbf10-6530-11d2-901f-00c04fb951ed}
// with the ids in lower-case hex, and as instance the device's serial number as it
// reports it, or the port's entry name (such as "1-1.4") when it has none.
//
// A device information set (HDEVINFO) is the address of a list of this layer holding
// the device paths found when the set was made; later changes on the bus do not reach
// it.

#include "win32/WinTypes.h"

using HDEVINFO = void*;

inline constexpr GUID GUID_DEVINTERFACE_USB_DEVICE{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

constexpr DWORD DIGCF_DEFAULT = 0x01;
constexpr DWORD DIGCF_PRESENT = 0x02;
constexpr DWORD DIGCF_ALLCLASSES = 0x04;
constexpr DWORD DIGCF_PROFILE = 0x08;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

constexpr DWORD SPINT_ACTIVE = 0x1;

// A device of a set. The setup class is not known here and stays the null GUID.
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;

// Variable length: the path runs on past the declared array. cbSize holds the size
// of the fixed part, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W), 8 in this build.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;

// Only device interfaces of one class, with no enumerator: flags without
// DIGCF_DEVICEINTERFACE give ERROR_INVALID_FLAGS, a null class or an enumerator
// ERROR_INVALID_PARAMETER (INVALID_HANDLE_VALUE both). Every device listed is
// present; a class other than GUID_DEVINTERFACE_USB_DEVICE, or a bus folder that
// cannot be read, gives an empty set.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent, DWORD flags);
// The interface at memberIndex; FALSE and ERROR_NO_MORE_ITEMS past the last. The
// device filter is not supported (deviceInfoData must be null).
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA deviceInfoData,
                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                 PSP_DEVICE_INTERFACE_DATA interfaceData);
// With no detail record and a size of 0, asks for the size: FALSE,
// ERROR_INSUFFICIENT_BUFFER and requiredSize set (also when the given size is too
// small). A record whose cbSize is not the fixed part's size gives
// ERROR_INVALID_USER_BUFFER. deviceInfoData, when given, receives the device.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      DWORD* requiredSize, PSP_DEVINFO_DATA deviceInfoData);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
