/*
 * Finds, checks and loads the headset runtime library, then fills the global entry-point table
 * that the forwarders read. LoadRuntime asks FindRuntimeLibrary to try the directory named by
 * LIBOVR_DLL_DIR first and the library search path second. Each candidate goes to
 * OpenRuntimeLibrary, which resolves the full path and has VerifyRuntimeSigner check it. The file
 * must carry a valid Authenticode signature with one signer, whose chain matches an expected
 * chain. The file stays open for reading without write sharing until the library is loaded.
 * UnloadRuntime clears the table and the module, so the next LoadRuntime searches again.
 */
#include "headset/ovrloader/Loader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "ovr/OVRTypes.h"

// Slot i of this name table is the export looked up for slot i of g_RuntimeEntryPoints.
const char* const kRuntimeEntryPointNames[kRuntimeEntryPointCount] = {
#define LUMAVIEW_OVR_ENTRY_NAME(name) #name,
    LUMAVIEW_OVR_RUNTIME_EXPORTS(LUMAVIEW_OVR_ENTRY_NAME)
#undef LUMAVIEW_OVR_ENTRY_NAME
};

HMODULE g_RuntimeModule = nullptr;
// All null until LoadRuntime finds a module, and again after UnloadRuntime.
FARPROC g_RuntimeEntryPoints[kRuntimeEntryPointCount] = {};

// One row per certificate, compared in chain order with the leaf first. The last row names the
// same party twice, as a self-issued root does.
const ExpectedSignerChain kExpectedSignerChains[1] = {{{
    {L"DigiCert SHA2 Assured ID Code Signing CA", L"Oculus VR, LLC"},
    {L"DigiCert Assured ID Root CA", L"DigiCert SHA2 Assured ID Code Signing CA"},
    {L"DigiCert Assured ID Root CA", L"DigiCert Assured ID Root CA"},
}}};

namespace {

// Resolved anew at every check; the trust libraries stay loaded once loaded.
decltype(&::WinVerifyTrust) s_WinVerifyTrust = nullptr;
decltype(&::WTHelperProvDataFromStateData) s_WTHelperProvDataFromStateData = nullptr;
decltype(&::WTHelperGetProvSignerFromChain) s_WTHelperGetProvSignerFromChain = nullptr;
decltype(&::CertGetNameStringW) s_CertGetNameStringW = nullptr;

template <typename Function>
void Resolve(HMODULE module, const char* name, Function& function) {
    // A library that failed to load gives a null function, which the check after resolving
    // catches.
    function = module ? reinterpret_cast<Function>(GetProcAddress(module, name)) : nullptr;
}

constexpr DWORD kNameCapacity = 400;

// A certificate's subject common name (issuer false) or its issuer's name.
void CertificateName(PCCERT_CONTEXT certificate, bool issuer, wchar_t (&name)[kNameCapacity]) {
    // Cleared first, so a failed lookup leaves an empty name. No expected row is empty, so an
    // empty name never matches.
    std::wmemset(name, L'\0', kNameCapacity);
    // Names longer than 400 wide characters, terminator included, are cut to fit.
    s_CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, issuer ? CERT_NAME_ISSUER_FLAG : 0,
                         issuer ? nullptr : const_cast<char*>(szOID_COMMON_NAME), name,
                         kNameCapacity);
}

}  // namespace

int MatchSignerChain(const ExpectedSignerChain* expected, const CRYPT_PROVIDER_SGNR* signer) {
    // Exactly three certificates are required; any other count, or no signer at all, gives -1.
    if (!signer || !signer->pasCertChain || signer->csCertChain != 3) return -1;
    for (DWORD i = 0; i < 3; ++i) {
        const CRYPT_PROVIDER_CERT& certificate = signer->pasCertChain[i];
        // A self-signed certificate that is not a trusted root, or a test certificate, gives -2.
        if ((certificate.fSelfSigned && !certificate.fTrustedRoot) || certificate.fTestCert) {
            return -2;
        }
        wchar_t subject[kNameCapacity];
        wchar_t issuer[kNameCapacity];
        CertificateName(certificate.pCert, false, subject);
        CertificateName(certificate.pCert, true, issuer);
        const ExpectedCertificate& row = expected->certificates[i];
        // An exact, case-sensitive comparison of both names gives -3 on the first row that
        // differs.
        if (std::wcscmp(subject, row.subject) != 0 || std::wcscmp(issuer, row.issuer) != 0) {
            return -3;
        }
    }
    // 0 only when all three rows match in order.
    return 0;
}

HANDLE VerifyRuntimeSigner(const wchar_t* fullPath) {
    HMODULE wintrust = LoadLibraryW(L"wintrust");
    HMODULE crypt32 = LoadLibraryW(L"crypt32");
    Resolve(crypt32, "CertGetNameStringW", s_CertGetNameStringW);
    Resolve(wintrust, "WinVerifyTrust", s_WinVerifyTrust);
    Resolve(wintrust, "WTHelperProvDataFromStateData", s_WTHelperProvDataFromStateData);
    Resolve(wintrust, "WTHelperGetProvSignerFromChain", s_WTHelperGetProvSignerFromChain);
    // If any function is missing or the path is null, nothing is opened.
    if (!s_CertGetNameStringW || !s_WinVerifyTrust || !s_WTHelperProvDataFromStateData ||
        !s_WTHelperGetProvSignerFromChain || !fullPath) {
        return INVALID_HANDLE_VALUE;
    }

    // Held open without write sharing until the library is loaded: the bytes checked
    // are the bytes loaded.
    HANDLE file = CreateFileW(fullPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_READONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;

    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = fullPath;
    fileInfo.hFile = file;
    fileInfo.pgKnownSubject = nullptr;

    WINTRUST_DATA trustData{};
    trustData.cbStruct = sizeof(trustData);
    trustData.pPolicyCallbackData = nullptr;
    trustData.pSIPClientData = nullptr;
    // No user interface and no revocation checks are used, so verification never prompts or goes
    // to the network.
    trustData.dwUIChoice = WTD_UI_NONE;
    trustData.fdwRevocationChecks = WTD_REVOKE_NONE;
    trustData.dwUnionChoice = WTD_CHOICE_FILE;
    trustData.pFile = &fileInfo;
    trustData.dwStateAction = WTD_STATEACTION_VERIFY;
    trustData.hWVTStateData = nullptr;
    trustData.pwszURLReference = nullptr;
    trustData.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
    trustData.dwUIContext = 0;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window tells WinVerifyTrust that there is no interactive user.
    const HWND noWindow = reinterpret_cast<HWND>(INVALID_HANDLE_VALUE);
    bool accepted = false;
    // 0 means the signature verified. The state data is needed to inspect the signer.
    if (s_WinVerifyTrust(noWindow, &action, &trustData) == 0 && trustData.hWVTStateData &&
        trustData.hWVTStateData != INVALID_HANDLE_VALUE) {
        CRYPT_PROVIDER_DATA* provider = s_WTHelperProvDataFromStateData(trustData.hWVTStateData);
        // Exactly one signer is accepted; a file with more signers is refused.
        if (provider && provider->csSigners == 1) {
            const CRYPT_PROVIDER_SGNR* signer =
                s_WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
            // Any one of the expected chains is enough; the table holds one.
            for (const ExpectedSignerChain& chain : kExpectedSignerChains) {
                if (MatchSignerChain(&chain, signer) == 0) {
                    accepted = true;
                    break;
                }
            }
        }
    }
    // The close call releases the state data whether or not the check passed, so it must run on
    // every path that verified.
    trustData.dwStateAction = WTD_STATEACTION_CLOSE;
    s_WinVerifyTrust(noWindow, &action, &trustData);

    // The handle is still open. The caller closes it after loading, which keeps the file from
    // being rewritten in between.
    if (accepted) return file;
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

HMODULE OpenRuntimeLibrary(const wchar_t* path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    // 0 is a failure. A value of MAX_PATH or more is the size that would have been needed, so the
    // path did not fit.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    full[MAX_PATH - 1] = L'\0';
    HANDLE verified = VerifyRuntimeSigner(full);
    if (verified == INVALID_HANDLE_VALUE) return nullptr;
    HMODULE module = LoadLibraryW(full);
    // Closed only after LoadLibraryW, so the verified file could not be written before it was
    // loaded.
    CloseHandle(verified);
    return module;
}

HMODULE FindRuntimeLibrary(int /*requestedProductVersion*/, int requestedMajorVersion,
                           wchar_t* path, std::size_t capacity) {
    // Cleared, so a failed search leaves an empty path.
    std::wmemset(path, L'\0', capacity);

    // The directory entry: the variable's bytes widened one by one, with a final
    // separator; a value that is empty or too long leaves it empty.
    wchar_t directory[MAX_PATH] = {};
    if (const char* value = std::getenv("LIBOVR_DLL_DIR")) {
        const std::size_t length = std::strlen(value);
        if (length >= 1 && length <= MAX_PATH - 1) {
            const bool hasSeparator = value[length - 1] == '/';
            // Only '/' counts as the final separator. Example: a 259-character value ending in '/'
            // is taken as it is. A 259-character value without one is rejected, because adding '/'
            // would leave no room for the terminator.
            if (hasSeparator || length <= MAX_PATH - 2) {
                std::transform(value, value + length, directory, [](char c) {
                    return static_cast<wchar_t>(static_cast<unsigned char>(c));
                });
                if (!hasSeparator) directory[length] = L'/';
            }
        }
    }

    // The directory first, then the library search path (an empty entry).
    const wchar_t* const entries[2] = {directory, L""};
    for (const wchar_t* entry : entries) {
        // For major version 1 the name is the entry followed by LibOVRRT64_1.so.
        const int length = std::swprintf(path, capacity, L"%lsLibOVRRT%hs_%d.so", entry, "64",
                                         requestedMajorVersion);
        // The empty entry is resolved through SearchPathW. If nothing is found there, the loop
        // ends with no module.
        if (entry[0] == L'\0') {
            wchar_t found[MAX_PATH];
            const DWORD foundLength = SearchPathW(nullptr, path, nullptr, MAX_PATH, found, nullptr);
            if (foundLength == 0 || foundLength >= MAX_PATH) continue;
            found[MAX_PATH - 1] = L'\0';
            // The path now holds the full path that was found, not the bare name.
            std::wcsncpy(path, found, capacity);
        }
        // The length checked is that of the formatted name, before any search result replaced it.
        if (length >= 0 && length < static_cast<int>(MAX_PATH)) {
            if (HMODULE module = OpenRuntimeLibrary(path)) return module;
        }
    }
    return nullptr;
}

int LoadRuntime(int requestedProductVersion, int requestedMajorVersion) {
    // Loaded once. Later calls return 0 without searching again or refreshing the table.
    if (g_RuntimeModule) return 0;
    wchar_t path[MAX_PATH];
    g_RuntimeModule =
        FindRuntimeLibrary(requestedProductVersion, requestedMajorVersion, path, MAX_PATH);
    if (!g_RuntimeModule) return ovrError_LibLoad;
    for (std::size_t i = 0; i < kRuntimeEntryPointCount; ++i) {
        // Slots already filled are kept. Exports missing from the runtime stay null, so their
        // forwarders use their fallbacks.
        if (!g_RuntimeEntryPoints[i]) {
            g_RuntimeEntryPoints[i] = GetProcAddress(g_RuntimeModule, kRuntimeEntryPointNames[i]);
        }
    }
    return 0;
}

void UnloadRuntime() {
    // The table is cleared before the module is freed, so no slot is left pointing into an
    // unloaded library.
    std::fill(std::begin(g_RuntimeEntryPoints), std::end(g_RuntimeEntryPoints), nullptr);
    if (g_RuntimeModule) FreeLibrary(g_RuntimeModule);
    g_RuntimeModule = nullptr;
}
