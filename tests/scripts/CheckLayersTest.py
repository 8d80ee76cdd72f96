#!/usr/bin/env python3
"""scripts/check-layers on a small tree laid out like the project's: the tree as it
should be passes, and each way of reaching up or sideways is reported where it is."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check-layers")

# Each folder's header includes the one below it, and its library links that one's.
TREE = {
    "CMakeLists.txt": "lumaview_add_dirs(\n  platform/win32 core player drawing/toolkit\n"
                      "  headset/ovrloader drawing headset render ui app sim/oculus\n"
                      "  tools/stereoprobe data testkit bench)\n",
    "platform/win32/Windows.h": "#pragma once\n",
    "platform/win32/CMakeLists.txt": "add_library(win32_kernel STATIC Kernel.cpp)\n",
    "platform/ovr/OVRTypes.h": '#pragma once\n#include "win32/Windows.h"\n',
    "core/Helpers.h": '#include "win32/Windows.h"\n',
    "core/CMakeLists.txt": "add_library(core STATIC Helpers.cpp)\n"
                           "target_link_libraries(core PUBLIC win32_kernel)\n",
    "player/Player.h": '#include "core/Helpers.h"\n#include "player/Surface.h"\n',
    "player/Surface.h": "#pragma once\n",
    "player/CMakeLists.txt": "add_library(player STATIC Player.cpp)\n"
                             "target_link_libraries(player PUBLIC core)\n",
    "drawing/toolkit/Math.h": '#include "win32/Windows.h"\n',
    "drawing/toolkit/CMakeLists.txt": "add_library(toolkit STATIC Math.cpp)\n",
    "headset/ovrloader/Loader.cpp": '#include "ovr/OVRTypes.h"\n',
    "headset/ovrloader/CMakeLists.txt": "add_library(ovrloader STATIC Loader.cpp)\n",
    "drawing/Texture.h": '#include "player/Surface.h"\n#include "drawing/toolkit/Math.h"\n',
    "drawing/CMakeLists.txt": "add_library(drawing STATIC Texture.cpp)\n"
                                  "target_link_libraries(drawing PUBLIC core toolkit)\n",
    "headset/OVR.h": '#include "headset/ovrloader/Loader.h"\n#include "drawing/Texture.h"\n',
    "headset/ovrloader/Loader.h": "#pragma once\n",
    "headset/CMakeLists.txt": "add_library(headset STATIC OVR.cpp)\n"
                              "target_link_libraries(headset PUBLIC drawing ovrloader)\n",
    "render/Renderer.h": '#include "headset/OVR.h"\n',
    "render/CMakeLists.txt": "add_library(render STATIC Renderer.cpp)\n"
                             "target_link_libraries(render PUBLIC headset drawing)\n",
    "ui/Browser.h": '#include "drawing/Texture.h"\n',
    "ui/CMakeLists.txt": "add_library(ui STATIC Browser.cpp)\n"
                         "target_link_libraries(ui PUBLIC drawing player)\n",
    "app/KivApp.cpp": '#include "render/Renderer.h"\n#include "ui/Browser.h"\n',
    "app/CMakeLists.txt": "add_library(app STATIC KivApp.cpp)\n"
                          "target_link_libraries(app PUBLIC render ui)\n",
    "sim/oculus/Exports.cpp": '#include "oculus/Session.h"\n#include "ovr/OVRTypes.h"\n',
    "sim/oculus/Session.h": "#pragma once\n",
    "sim/oculus/CMakeLists.txt": "add_library(sim_oculus SHARED Exports.cpp)\n"
                                 "target_include_directories(sim_oculus PRIVATE "
                                 "${PROJECT_SOURCE_DIR}/platform)\n",
    "tools/stereoprobe/Main.cpp": "#include <cstdio>\n",
    "testkit/TempFolder.h": '#include "core/Helpers.h"\n',
    "testkit/CMakeLists.txt": "add_library(testkit INTERFACE)\n",
    "bench/player/PlayerDecode.cpp": '#include "TempFolder.h"\n#include "player/Player.h"\n',
    "bench/player/CMakeLists.txt": "add_executable(player_decode PlayerDecode.cpp)\n"
                                   "target_link_libraries(player_decode PRIVATE player testkit)\n",
    "tests/support/Signing.h": "#pragma once\n",
    "tests/CMakeLists.txt": "add_library(test_support INTERFACE)\n",
}

# (what goes wrong, file, text appended to it, what the report says)
BREACHES = [
    ("a header of a folder above", "headset/OVR.h", '#include "render/Renderer.h"\n',
     "headset/OVR.h:3: headset/ includes render/Renderer.h: render/ is above headset/"),
    ("a nested folder reaching its parent's base", "drawing/toolkit/Math.h",
     '#include "drawing/Texture.h"\n',
     "drawing/toolkit/ includes drawing/Texture.h: drawing/ is above drawing/toolkit/"),
    ("a header found beside the file, of a folder above", "core/Helpers.h",
     '#include "../player/Player.h"\n', "core/ includes player/Player.h"),
    ("a library above", "player/CMakeLists.txt",
     "target_link_libraries(player PRIVATE drawing)\n",
     "player/CMakeLists.txt:3: player/ links drawing: drawing/ is above player/"),
    ("a library above, on a later line behind a comment", "ui/CMakeLists.txt",
     "target_link_libraries(ui PUBLIC\n  # the shell\n  app)\n", "ui/ links app"),
    ("the runtime's ABI taken from the program", "sim/oculus/Exports.cpp",
     '#include "headset/ovrloader/Loader.h"\n', "sim/ may use platform/ only"),
    ("the program taking the simulated runtime's code", "headset/OVR.h",
     '#include "sim/oculus/Session.h"\n', "sim/ is apart from the program"),
    ("a header only the tests' include path has", "core/Helpers.h", '#include "Signing.h"\n',
     '"Signing.h" is not found'),
    ("a source built from tests/", "sim/oculus/CMakeLists.txt",
     "add_library(signing STATIC ${PROJECT_SOURCE_DIR}/tests/support/Signing.cpp)\n",
     "sim/ builds from tests/support/Signing.cpp: outside the program's folders"),
    ("a library of the tests", "app/CMakeLists.txt",
     "target_link_libraries(app PRIVATE test_support)\n", "app/ links test_support"),
    ("the program taking a header of the test kit", "ui/Browser.h",
     '#include "testkit/TempFolder.h"\n',
     "ui/Browser.h:2: ui/ includes testkit/TempFolder.h: testkit/ is apart from the program"),
    ("the program linking the test kit", "player/CMakeLists.txt",
     "target_link_libraries(player PRIVATE testkit)\n",
     "player/ links testkit: testkit/ is apart from the program"),
    ("a benchmark taking a header of the tests", "bench/player/PlayerDecode.cpp",
     '#include "tests/support/Signing.h"\n',
     "bench/ includes tests/support/Signing.h: outside the program's folders"),
    ("a folder the layout does not know", "CMakeLists.txt", "lumaview_add_dirs(extras)\n",
     "extras/ is not in the layout"),
]


class CheckLayersTest(unittest.TestCase):
    def run_check(self, root):
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)

    def make_tree(self, root, extra=None):
        for path, text in TREE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text + (extra[1] if extra and extra[0] == path else ""))
        os.makedirs(os.path.join(root, "extras"), exist_ok=True)

    def test_a_tree_that_goes_down_passes(self):
        with tempfile.TemporaryDirectory() as root:
            self.make_tree(root)
            result = self.run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("go down", result.stdout)

    def test_each_dependency_up_or_sideways_is_reported(self):
        for what, path, text, report in BREACHES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                self.make_tree(root, (path, text))
                result = self.run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(report, result.stdout)
                self.assertEqual(result.stdout.count("\n"), 2, result.stdout)


if __name__ == "__main__":
    unittest.main()
