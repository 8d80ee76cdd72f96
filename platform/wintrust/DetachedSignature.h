#pragma once
// Verification of a detached CMS signature over a file's bytes.

#include <memory>
#include <span>
#include <string>

#include "wintrust/TrustState.h"
#include "wintrust/WinTrust.h"

// Checks the DER CMS signature in the file signaturePath (UTF-8) over content: every
// signer's signature, then every signer's chain against the system's trusted roots and
// the certificates in the PEM file named by LUMAVIEW_TRUSTED_CA, all of them trusted
// as roots, at the current time, without revocation checks. Returns ERROR_SUCCESS and
// the signers' chains in state, or the failure as WinVerifyTrust gives it.
LONG VerifyDetachedSignature(std::span<const BYTE> content, const std::string& signaturePath,
                             WINTRUST_DATA* request, std::unique_ptr<TrustState>& state);
