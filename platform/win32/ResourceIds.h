#pragma once
// Resource ids of the executable: icon, strings, menu and accelerator table, and
// the command ids of the menu items.

#define IDI_APP 101
#define IDS_APP_TITLE 103
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDC_MAIN 109

#define ID_FILE_OPEN 32771
#define ID_PLAYBACK_PLAYPAUSE 32777
#define ID_PLAYBACK_STOP 32778
#define ID_PLAYBACK_SKIPFORWARD 32779
#define ID_PLAYBACK_SKIPBACKWARD 32780
#define ID_DISPLAY_SIDEBYSIDE 32785
#define ID_DISPLAY_SPHERICAL2D 32786
#define ID_DISPLAY_SPHERICAL3D 32787
#define ID_DISPLAY_OVERUNDER 32788
#define ID_HELP_SUPPORT 32790
