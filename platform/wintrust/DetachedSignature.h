#pragma once
// Verification of a detached CMS signature over a file's bytes.

#include <memory>
#include <span>
#include <string>

#include "wintrust/TrustState.h"
#include "wintrust/WinTrust.h"

// Checks the DER CMS signature in the file signaturePath (UTF-8) over content: every
// signer's signature, then every signer's chain against the system's trusted
// certificates and those in the PEM file named by LUMAVIEW_TRUSTED_CA, at the current
// time, without revocation checks. Every chain ends at a self-signed certificate of
// that store; any other certificate of the store is only a link on the way. Returns
// ERROR_SUCCESS and the signers' chains in state, or the failure as WinVerifyTrust
// gives it: TRUST_E_NOSIGNATURE for a signature file that is not a regular file or
// cannot be read (the last error says why) or holds no signature.
LONG VerifyDetachedSignature(std::span<const BYTE> content, const std::string& signaturePath,
                             WINTRUST_DATA* request, std::unique_ptr<TrustState>& state);
