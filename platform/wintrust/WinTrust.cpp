/*
 * Serves WinVerifyTrust for file subjects. VERIFY checks the request, reads the file's bytes and
 * passes them with "<path>.p7s" to VerifyDetachedSignature, which builds a TrustState. On success
 * that state is handed to the caller as hWVTStateData, and CLOSE deletes it. The helper functions
 * read provider data and signers back through that same handle.
 */
#include "wintrust/WinTrust.h"

#include <memory>
#include <vector>

#include "win32/Kernel.h"
#include "win32/Text.h"
#include "wintrust/DetachedSignature.h"
#include "wintrust/TrustState.h"

namespace {

// Turns the last error left by the reading routines into an HRESULT.
LONG LastError() { return HRESULT_FROM_WIN32(GetLastError()); }

// The file's bytes, read through its handle when the caller gives one (so a handle that
// holds a sealed copy gives the bytes that get loaded), else from its path.
LONG ReadSubject(const WINTRUST_FILE_INFO& file, std::vector<BYTE>& bytes) {
    // Both a null handle and INVALID_HANDLE_VALUE mean "read from the path".
    const bool throughHandle = file.hFile && file.hFile != INVALID_HANDLE_VALUE;
    bool read = false;
    if (throughHandle) {
        const int fd = GetHandleFd(file.hFile);
        // A handle with no file descriptor behind it fails the read.
        read = fd >= 0 && ReadFileBytes(fd, bytes);
    } else {
        read = ReadRegularFile(WideToUtf8Text(file.pcwszFilePath), bytes);
    }
    return read ? ERROR_SUCCESS : LastError();
}

LONG Verify(WINTRUST_DATA& request) {
    const WINTRUST_FILE_INFO* file = request.pFile;
    // The path is required even when a handle is given, because the signature file's name is built
    // from it.
    if (request.dwUnionChoice != WTD_CHOICE_FILE || !file ||
        file->cbStruct < sizeof(WINTRUST_FILE_INFO) || !file->pcwszFilePath) {
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    }
    std::vector<BYTE> bytes;
    if (LONG result = ReadSubject(*file, bytes); result != ERROR_SUCCESS) return result;
    std::unique_ptr<TrustState> state;
    // For example, "/opt/app/lib.so" is checked against "/opt/app/lib.so.p7s".
    LONG result = VerifyDetachedSignature(bytes, WideToUtf8Text(file->pcwszFilePath) + ".p7s",
                                          &request, state);
    // Ownership passes to the caller only on success; on failure the unique_ptr frees any partial
    // state and the handle stays null.
    if (result == ERROR_SUCCESS) request.hWVTStateData = state.release()->Handle();
    return result;
}

}  // namespace

extern "C" LONG WinVerifyTrust(HWND, GUID* action, LPVOID data) {
    if (!action || !(*action == WINTRUST_ACTION_GENERIC_VERIFY_V2)) {
        return TRUST_E_PROVIDER_UNKNOWN;
    }
    auto* request = static_cast<WINTRUST_DATA*>(data);
    if (!request || request->cbStruct < sizeof(WINTRUST_DATA)) return E_INVALIDARG;
    switch (request->dwStateAction) {
        case WTD_STATEACTION_VERIFY:
            // Cleared first so that any failure leaves the caller with no state.
            request->hWVTStateData = nullptr;
            return Verify(*request);
        case WTD_STATEACTION_CLOSE:
            // Deleting null does nothing, so CLOSE on a null state succeeds.
            delete TrustState::FromHandle(request->hWVTStateData);
            request->hWVTStateData = nullptr;
            return ERROR_SUCCESS;
        default:
            return E_INVALIDARG;
    }
}

extern "C" CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE stateData) {
    // The handle must come from a successful VERIFY that has not yet been closed.
    return stateData ? TrustState::FromHandle(stateData)->ProviderData() : nullptr;
}

extern "C" CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* providerData,
                                                               DWORD signerIndex,
                                                               BOOL counterSigner, DWORD) {
    // Counter-signers are never gathered, so any request for one gives null.
    if (!providerData || counterSigner || signerIndex >= providerData->csSigners) return nullptr;
    return &providerData->pasSigners[signerIndex];
}
