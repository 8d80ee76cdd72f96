#pragma once

#include "core/System.h"

// The application as the systems below the shell see it: the root "App" of the
// system tree. The renderer, the headset devices and the browser manager reach the
// application through their tree parent as this type, never through the shell's own
// class, so that no library below the shell depends on it. Up-calls that a lower
// system makes into the application are declared here and implemented by KivApp.
class IApplication : public ISystem {
public:
    using ISystem::ISystem;
};
