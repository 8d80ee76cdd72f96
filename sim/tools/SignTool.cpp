// lumaview-sign --chain <folder> --out <file.p7s> <file>
//
// Signs file with a detached DER CMS signature made with the chain saved in folder
// (leaf "Oculus VR, LLC", intermediate "DigiCert SHA2 Assured ID Code Signing CA",
// root "DigiCert Assured ID Root CA"). A folder without a chain gets a new one first;
// its root.pem is what LUMAVIEW_TRUSTED_CA should name for the signature to verify.

#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

#include "TestSigning.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::cerr << "usage: lumaview-sign --chain <folder> --out <file.p7s> <file>\n";
    return 2;
}

bool HasChain(const fs::path& folder) {
    for (const char* name : {"chain.pem", "signer-key.pem", "root.pem"}) {
        if (!fs::exists(folder / name)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder, out, file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--chain") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (argv[i][0] != '-' && file.empty()) {
            file = argv[i];
        } else {
            return Usage();
        }
    }
    if (folder.empty() || out.empty() || file.empty()) return Usage();
    try {
        if (!HasChain(folder)) {
            fs::create_directories(folder);
            testsigning::SigningChain(testsigning::StandardNames()).Save(folder);
        }
        testsigning::SigningChain chain = testsigning::SigningChain::Load(folder);
        testsigning::SignDetached(file, out, {&chain});
    } catch (const std::exception& e) {
        std::cerr << "lumaview-sign: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
