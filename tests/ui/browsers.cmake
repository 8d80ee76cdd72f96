# The off-screen browsers and the panel's geometry, against fake engine browsers
# (FakeBrowser.h). The link wraps ShellExecuteA and CefBrowserHost::CreateBrowserSync
# (BrowserHooks.cpp): nothing reaches the desktop's browser and no real page is made.
# The texture cases run on a headless device.
lumaview_add_unit_test(ui_browser_tests
  SOURCES BrowserHooks.cpp BrowserTest.cpp UIBrowserTest.cpp VRBrowserTest.cpp
    BrowserTextureTest.cpp
  LIBS ui test_support)
target_link_options(ui_browser_tests PRIVATE
  "LINKER:--wrap=_Z13ShellExecuteAP6HWND__PKcS2_S2_S2_i"
  "LINKER:--wrap=_ZN14CefBrowserHost17CreateBrowserSyncERK13CefWindowInfo9CefRefPtrI9CefClientERK9CefStringRK18CefBrowserSettingsS3_I17CefRequestContextE")
