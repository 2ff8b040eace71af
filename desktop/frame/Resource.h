// Resource and command identifiers of the desktop program, the one place that gives them numbers:
// the ribbon description and the string table name them, and the build writes the numbers there
// (each definition is "inline constexpr unsigned NAME = NUMBER;" on one line). Command ids keep
// their numbers, so saved layouts, key tips and prompts stay tied to the same commands.
#pragma once

// Resources.
inline constexpr unsigned IDD_RULE_BUILDER = 101;
inline constexpr unsigned IDR_MAINFRAME = 128;
inline constexpr unsigned IDR_RIBBON = 307;
inline constexpr unsigned IDB_PNG_ICONS = 335;
inline constexpr unsigned IDB_PNG_ICONS_SMALL = 336;
inline constexpr unsigned IDB_MAINICONBMP = 351;

// Dialogs and their controls.
inline constexpr unsigned IDCANCEL = 2;
inline constexpr unsigned IDD_ABOUTBOX = 100;
inline constexpr unsigned IDC_BANNER = 1027;
inline constexpr unsigned IDC_PROMOTION = 1029;
inline constexpr unsigned IDD_PROGRESS = 348;
inline constexpr unsigned IDC_PROGRESS = 1023;
inline constexpr unsigned IDC_STATUS_TEXT = 1024;

// Status-bar elements and their initial strings.
inline constexpr unsigned ID_STATUSBAR_PANE1 = 120;
inline constexpr unsigned ID_STATUSBAR_PANE2 = 121;
inline constexpr unsigned IDS_STATUS_PANE1 = 122;
inline constexpr unsigned IDS_STATUS_PANE2 = 123;

// Panes and their children.
inline constexpr unsigned ID_FOLDER_PANE = 2012;
inline constexpr unsigned ID_FILE_PANE = 2013;
inline constexpr unsigned ID_FAVORITE_PANE = 2014;
inline constexpr unsigned ID_PICTURE_PANE = 2015;
inline constexpr unsigned ID_FILE_INFO_PANE = 2016;
inline constexpr unsigned IDC_FILE_INFO_EDIT = 2017;
inline constexpr unsigned ID_CATEGORY_PANE = 2018;
inline constexpr unsigned IDC_FILE_LIST = 2020;
inline constexpr unsigned IDC_FOLDER_TREE = 2021;
inline constexpr unsigned IDC_FAVORITE_LIST = 2022;
inline constexpr unsigned IDC_FILE_BROWSER = 2023;
inline constexpr unsigned IDC_CATEGORY_LIST = 2024;
inline constexpr unsigned IDC_STATIC = 65535;
inline constexpr unsigned AFX_IDW_PANE_FIRST = 59648;

// Controls of the rule builder.
inline constexpr unsigned IDC_TARGET_COMBO = 1000;
inline constexpr unsigned IDC_OPTION1_COMBO = 1001;  // .. IDC_OPTION1_COMBO + 5: option rows 1 to 6
inline constexpr unsigned IDC_RULE_LIST = 1009;
inline constexpr unsigned IDC_REMOVE_RULE = 1010;
inline constexpr unsigned IDC_SAVE_RULE = 1014;
inline constexpr unsigned IDC_RULE_LIST_GROUP = 1015;
inline constexpr unsigned IDC_BUILDER_GROUP = 1016;
inline constexpr unsigned IDC_OPTION2_LABEL = 1017;  // .. IDC_OPTION2_LABEL + 4: labels of rows 2 to 6
inline constexpr unsigned IDC_OPTION1_LABEL = 1022;

// Timer that re-reads the pane flags after a tab group was closed.
inline constexpr unsigned IDT_PANE_CLOSED = 1001;

// Private commands posted to the main frame.
inline constexpr unsigned ID_REFRESH_FAVORITES = 3012;
inline constexpr unsigned ID_REFRESH_STATUS = 3013;

// Framework commands.
inline constexpr unsigned IDHELP = 9;
inline constexpr unsigned ID_FILE_NEW = 57600;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
inline constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
inline constexpr unsigned ID_FILE_MRU_FILE10 = 57625;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393;

// Looks.
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLUE = 215;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLACK = 216;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_SILVER = 217;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_AQUA = 218;
inline constexpr unsigned ID_VIEW_APPLOOK_WINDOWS_7 = 219;

// Ribbon commands.
inline constexpr unsigned ID_VIEW_FOLDER = 32772;
inline constexpr unsigned ID_VIEW_FILE_BROWSER = 32773;
inline constexpr unsigned ID_SHELL_MENU = 32780;
inline constexpr unsigned ID_ADD_TO_RENAME = 32781;
inline constexpr unsigned ID_REMOVE_FROM_RENAME = 32784;
inline constexpr unsigned ID_MOVE_UP = 32787;
inline constexpr unsigned ID_MOVE_DOWN = 32788;
inline constexpr unsigned ID_CLEAR_LIST = 32789;
inline constexpr unsigned ID_SELECT_ALL = 32791;
inline constexpr unsigned ID_INVERT_SELECT = 32792;
inline constexpr unsigned ID_PREVIEW_RENAME = 32793;
inline constexpr unsigned ID_START_RENAME = 32794;
inline constexpr unsigned ID_UNDO_RENAME = 32795;
inline constexpr unsigned ID_WEBSITE = 32799;
inline constexpr unsigned ID_OPEN_ERROR_REPORT = 32800;
inline constexpr unsigned ID_SUPPORT = 32802;
inline constexpr unsigned ID_UPDATE = 32804;
inline constexpr unsigned ID_COMBO_RULE_FILTER = 32809;
inline constexpr unsigned ID_VIEW_FAVORITE_LIST = 32810;
inline constexpr unsigned ID_VIEW_MEDIA_VIEW = 32811;
inline constexpr unsigned ID_VIEW_FILE_INFO = 32812;
inline constexpr unsigned ID_RELOAD_FILELIST = 32816;
inline constexpr unsigned ID_UPDATE_RULE = 32818;
inline constexpr unsigned ID_ADD_RULE = 32819;
inline constexpr unsigned ID_RULE_MOVE_DOWN = 32820;
inline constexpr unsigned ID_RULE_MOVE_UP = 32821;
inline constexpr unsigned ID_MAIN_MENU = 32826;
inline constexpr unsigned ID_THEME = 32827;
inline constexpr unsigned ID_REPORT_ERROR = 32829;
inline constexpr unsigned ID_VIEW_FILE_LIST = 32830;
inline constexpr unsigned ID_ADD_FILE_SUB = 32831;
inline constexpr unsigned ID_VIEW_CAT_LIST = 32832;

#include <QString>

// Registers the program's resources (ribbon description, string table, images) once; they live
// in a static library, so nothing registers them otherwise.
void InitDesktopResources();

// Text of a string-table entry (command prompts and fixed strings); "" when there is none.
QString LoadResString(unsigned id);
