// The folder picker: a modal folder browser whose edit field also takes the path of a folder
// that does not exist yet, which is then created level by level.
#pragma once

#include <QString>

#include <cstdint>

class QWidget;

class NFolderBrowse {
public:
    virtual ~NFolderBrowse() = default;

    // Messages of the browser's callback.
    enum Message : unsigned {
        BFFM_INITIALIZED = 1,      // the browser is shown; param unused
        BFFM_SELCHANGED = 2,       // param: the path of the new selection, "" for none
        BFFM_VALIDATEFAILEDW = 4,  // param: the typed text that names no existing folder
    };
    // Flags of the browse information.
    enum Flags : unsigned {
        BIF_RETURNONLYFSDIRS = 0x1,
        BIF_STATUSTEXT = 0x4,
        BIF_EDITBOX = 0x10,
        BIF_VALIDATE = 0x20,
    };

    // Asks for a folder, starting at `path` (may be empty). True with `path` set to the chosen
    // folder, or to a typed folder that was created; false, `path` unchanged, on cancel.
    // An empty title becomes "Please select folder:". The folder has no final "/".
    static bool Browse(const QString& title, QWidget* owner, QString& path);

    // The browser's callback: `browser` is the browser dialog. Returns 0, or 1 to keep the
    // browser open after a failed validation.
    static int BrowseCallback(QWidget* browser, unsigned msg, const QString& param, intptr_t data);

    // The starting folder, replaced by a typed folder that was created.
    static QString s_path;
    // A typed folder was created during the current Browse call.
    static bool s_created;
};
