#include "app/InputManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "app/DisplayFormats.h"
#include "app/KivApp.h"  // the parent is always the application object
#include "core/Globals.h"
#include "win32/Windows.h"

namespace {

constexpr float kBrowserDistanceStep = 0.1f;
// The log value of 'W' and 'S': one wheel notch, the same step as the wheel's.
constexpr float kWheelNotch = 120.0f;
// The wheel's delta per unit of panel distance: a notch moves the page kBrowserDistanceStep.
// One division, so that any delta moves it by exactly that quotient.
constexpr float kWheelDeltaPerDistance = 1200.0f;
constexpr std::int64_t kShortSeekUs = 10000000;
constexpr std::int64_t kLongSeekUs = 60000000;
// A move of more than this (|dx| + |dy|) counts as activity.
constexpr int kActivityMovePixels = 5;
// Half-axes of the virtual pointer's ellipse, as fractions of the larger half-size.
constexpr float kPointerReachX = 0.9f;
constexpr float kPointerReachY = 0.7f;

}  // namespace

CInputManager::CInputManager(ISystem* parent)
    : ISystem("InputMgr", parent), m_app(static_cast<KivApp*>(parent)) {}

void CInputManager::OnKeyDown(int virtualKey) {
    CRenderer& renderer = m_app->m_renderer;
    CPlayer& player = m_app->m_player;
    switch (virtualKey) {
        case 'W':
            std::cerr << kWheelNotch << "\n";
            MoveBrowserPages(kBrowserDistanceStep);
            break;
        case 'S':
            std::cerr << -kWheelNotch << "\n";
            MoveBrowserPages(-kBrowserDistanceStep);
            break;
        case VK_ESCAPE: {
            // A video still opening stops as a prepared one does: Esc quits only with
            // no video open.
            const int state = player.m_state;
            if (state == CPlayer::STATE_PREPARED || state == CPlayer::STATE_OPENING) {
                player.Stop();
            } else {
                g_Quit = true;
            }
            break;
        }
        case VK_SPACE:
            m_app->TogglePause();
            break;
        case VK_RETURN:
            renderer.m_oculus.m_recenterRequested = true;
            break;
        case '1':
        case '2':
        case '3':
        case '4':
            m_app->SetDisplayFormat(virtualKey - '1');
            LogDisplayFormat();
            break;
        case '5':
            // Past the menu on purpose: format 5 has no Display item, and its check
            // marks stay as they are.
            renderer.m_displayFormat = DisplayFormat::Key5;
            LogDisplayFormat();
            break;
        case VK_F5:
            m_app->m_controlsPinned = !m_app->m_controlsPinned;
            m_app->CheckPanelIdle();
            break;
        case VK_F6:
            renderer.m_oculus.m_panelEnabled = !renderer.m_oculus.m_panelEnabled;
            renderer.m_steamVR.m_panelEnabled = !renderer.m_steamVR.m_panelEnabled;
            break;
        case VK_F7:
            // The frame applies it: two presses between frames toggle capture once.
            m_app->m_captureWanted.store(!m_app->m_cursorCaptured);
            break;
        case VK_F8:
            if (CCursor* cursor = renderer.m_scene.m_cursor) {
                cursor->m_pointerMode = !cursor->m_pointerMode;
            }
            break;
        case VK_RIGHT:
            player.Seek(player.m_clock + kShortSeekUs);
            break;
        case VK_LEFT:
            player.Seek(player.m_clock - kShortSeekUs);
            break;
        case VK_UP:
            player.Seek(player.m_clock + kLongSeekUs);
            break;
        case VK_DOWN:
            player.Seek(player.m_clock - kLongSeekUs);
            break;
        default:
            break;
    }
}

void CInputManager::OnMouseMove(int x, int y) {
    std::cerr << "M" << x << "," << y << "\n";
    if (std::abs(x - m_lastX) + std::abs(y - m_lastY) > kActivityMovePixels) {
        m_app->ShowControls();
    }
    m_lastX = x;
    m_lastY = y;
    m_app->m_osrManager->OnMouseMove(x, y);

    if (!m_app->m_cursorCaptured) {
        m_captureStarted = false;
        return;
    }
    if (!m_captureStarted) {
        // Every move is measured from the centre, so a new capture starts there too.
        m_pointerOffsetX = 0;
        m_pointerOffsetY = 0;
        m_captureStarted = true;
    }
    const int cx = g_WindowWidth / 2;
    const int cy = g_WindowHeight / 2;
    const int dx = x - cx;
    const int dy = y - cy;
    m_pointerOffsetX += dx;
    m_pointerOffsetY += dy;
    if (dx != 0 || dy != 0) {
        // Back to the centre, so that the next move arrives relative to it; the warp's
        // own move lands there and adds nothing.
        POINT centre{cx, cy};
        ClientToScreen(m_app->m_hWnd, &centre);
        SetCursorPos(centre.x, centre.y);
    }
    m_virtualCursor = VirtualPointer();
}

void CInputManager::OnMouseDown(int x, int y) {
    std::cerr << "MDown\n";
    if (m_app->m_cursorCaptured) {
        if (CSceneElement* hovered = PickAtPointer()) {
            if (hovered == static_cast<CSceneElement*>(&m_app->m_vrPanel)) {
                m_app->m_vrPanel.MouseDownAtHit();
            }
        }
        return;
    }
    m_app->ShowControls();
    m_app->m_osrManager->OnMouseDown(x, y);
    m_captureStarted = false;
}

void CInputManager::OnMouseUp(int x, int y) {
    std::cerr << "MUp\n";
    m_app->ShowControls();
    m_app->m_osrManager->OnMouseUp(x, y);
    if (!m_app->m_cursorCaptured) return;
    if (CSceneElement* hovered = PickAtPointer()) {
        if (hovered == static_cast<CSceneElement*>(&m_app->m_vrPanel)) {
            m_app->m_vrPanel.MouseUpAtHit();
        }
    }
}

void CInputManager::OnMouseWheel(float delta) {
    std::cerr << delta << "\n";
    MoveBrowserPages(delta / kWheelDeltaPerDistance);
}

void CInputManager::MoveBrowserPages(float step) {
    m_app->m_renderer.m_oculus.m_browserDistance += step;
    m_app->m_renderer.m_steamVR.m_browserDistance += step;
}

void CInputManager::LogDisplayFormat() {
    std::cout << "Switched display format to "
              << DisplayFormatTags(m_app->m_renderer.m_displayFormat).front() << std::endl;
}

DirectX::XMFLOAT3 CInputManager::VirtualPointer() const {
    const int cx = g_WindowWidth / 2;
    const int cy = g_WindowHeight / 2;
    const float reach = static_cast<float>(std::max(cx, cy));
    const float offsetX = static_cast<float>(m_pointerOffsetX);
    const float offsetY = static_cast<float>(m_pointerOffsetY);
    // The offset grows without bound; the pointer stops at the ellipse's rim.
    const float rho = std::min(reach, std::hypot(offsetX, offsetY));
    const float angle = std::atan2(offsetY, offsetX);
    return {static_cast<float>(cx) + std::cos(angle) * rho * kPointerReachX,
            static_cast<float>(cy) + std::sin(angle) * rho * kPointerReachY, 0.0f};
}

CSceneElement* CInputManager::PickAtPointer() {
    CScene& scene = m_app->m_renderer.m_scene;
    CCursor* cursor = scene.m_cursor;
    if (!cursor || !cursor->m_pointerMode) return nullptr;
    const DirectX::XMFLOAT3 pointer = VirtualPointer();
    m_virtualCursor = {std::trunc(pointer.x), std::trunc(pointer.y), 0.0f};
    scene.Click();
    return cursor->m_hovered;
}
