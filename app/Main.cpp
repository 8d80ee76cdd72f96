#include <exception>
#include <iostream>

#include "app/WinMain.h"
#include "win32/Windows.h"

int main() {
    try {
        return wWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<LPWSTR>(L""),
                        SW_SHOWDEFAULT);
    } catch (const std::exception& error) {
        // The window could not be created; KivApp has been torn down on the way here.
        std::cerr << "Start-up failed: " << error.what() << std::endl;
        return 1;
    }
}
