/*
 * Implements the shell's four up-call interfaces with plain public fields: every call either bumps
 * a counter or appends its argument, and every getter returns a field the test set beforehand.
 * Tests assign what the code under test should receive, run that code, then read the counters and
 * lists back. No call order is needed.
 */
#pragma once
// An application for tests of the systems below the shell: every up-call is counted
// or kept, and the objects it hands out are the test's to set.

#include <array>
#include <string>
#include <vector>

#include "core/HeadsetApplication.h"
#include "core/System.h"
#include "render/RendererApplication.h"
#include "ui/BrowserApplication.h"

class CTestApplication : public ISystem,
                         public IHeadsetApplication,
                         public IRendererApplication,
                         public IBrowserApplication {
public:
    CTestApplication() : ISystem("App", nullptr) {}

    // Each call is counted, and the call also sets the flag that ControlsVisible reports, so a
    // test can see both.
    void ShowControls() override {
        ++showControls;
        controlsVisible = true;
    }
    bool ControlsVisible() const override { return controlsVisible; }
    void TogglePlayerPause() override { ++pauseToggles; }
    void PlaceControlPanel(const std::array<float, 3>& centre) override {
        placements.push_back(centre);
    }
    std::array<float, 3> VirtualCursor() const override { return cursor; }
    void RenderDesktopPage(ID3D11DeviceContext*) override { ++desktopPageRenders; }
    void OpenFile(const std::string& utf8Path) override { openedFiles.push_back(utf8Path); }
    const std::vector<MediaRecord>& MediaList() const override { return mediaList; }
    // The scene, desktop page and main window getters return null until a test assigns them.
    CScene* Scene() override { return scene; }
    CBrowser* DesktopPage() override { return desktopPage; }
    HWND MainWindow() const override { return mainWindow; }

    int showControls = 0;
    int pauseToggles = 0;
    int desktopPageRenders = 0;
    // This starts true, so the controls count as visible until a test clears the flag.
    bool controlsVisible = true;
    // This holds every centre PlaceControlPanel was given, in call order.
    std::vector<std::array<float, 3>> placements;
    std::array<float, 3> cursor{0.0f, 0.0f, 0.0f};
    std::vector<std::string> openedFiles;
    std::vector<MediaRecord> mediaList;
    CScene* scene = nullptr;
    CBrowser* desktopPage = nullptr;
    HWND mainWindow = nullptr;
};
