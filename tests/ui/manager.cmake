# The page requests, the browser manager's page commands and handlers, downloads, and
# the browsers' engine reference read from other threads. No engine and no display:
# the browsers are fakes, and the link wraps the engine's start, pump and stop
# (EngineHooks.cpp), its browser creation and the shell's ShellExecuteA
# (BrowserHooks.cpp), so no page is made and nothing reaches the desktop's browser.
# The page commands drive a real player whose sound goes into a file.
lumaview_add_unit_test(ui_manager_tests
  SOURCES EngineHooks.cpp BrowserHooks.cpp PageRequestTest.cpp PageScriptsTest.cpp PageCommandTest.cpp
    ManagerTest.cpp
    BrowserThreadTest.cpp
  LIBS ui test_support
  LABELS tsan)
target_link_options(ui_manager_tests PRIVATE
  "LINKER:--wrap=_Z13CefInitializeRK11CefMainArgsRK11CefSettings9CefRefPtrI6CefAppEPv"
  "LINKER:--wrap=_Z20CefDoMessageLoopWorkv"
  "LINKER:--wrap=_Z11CefShutdownv"
  "LINKER:--wrap=_Z13ShellExecuteAP6HWND__PKcS2_S2_S2_i"
  "LINKER:--wrap=_ZN14CefBrowserHost17CreateBrowserSyncERK13CefWindowInfo9CefRefPtrI9CefClientERK9CefStringRK18CefBrowserSettingsS3_I17CefRequestContextE")
