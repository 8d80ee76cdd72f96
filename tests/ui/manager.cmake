# The page requests, the browser manager's page commands and handlers, downloads. No
# engine and no display: the browsers are fakes; the page commands drive a real player
# whose sound goes into a file.
lumaview_add_unit_test(ui_manager_tests
  SOURCES PageRequestTest.cpp PageCommandTest.cpp ManagerTest.cpp
  LIBS ui test_support
  LABELS tsan)
# The manager's shell calls reach the test's recorder, not the desktop.
target_link_options(ui_manager_tests PRIVATE
  "LINKER:--wrap=_Z13ShellExecuteAP6HWND__PKcS2_S2_S2_i")
