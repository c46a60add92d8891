// Putting an update archive into the program folder, all or nothing: every
// entry is unpacked and checked in a staging folder beside the program
// first, then the entries are moved into place with the files they replace
// kept aside until the last move has succeeded. Any failure puts back what
// was moved, so the folder is as it was before.
#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TStagedUpdate {
  public:
    enum TStage {
        sg_Staged,    // every entry unpacked and checked
        sg_NoFolder,  // no staging folder could be made in the program folder
        sg_BadArchive // unreadable, damaged, or an entry unsafe to unpack
    };

    // Folder: the program folder the archive is put into.
    explicit TStagedUpdate(const QString& Folder);
    // Undoes what was moved unless Finish() ran, then removes the staging
    // folder (kept when something could not be put back, so nothing of the
    // old program is lost).
    ~TStagedUpdate();
    TStagedUpdate(const TStagedUpdate&) = delete;
    TStagedUpdate& operator=(const TStagedUpdate&) = delete;

    // Unpacks every entry of the zip archive into the staging folder and
    // checks it (its CRC). Refuses the whole archive when an entry names an
    // absolute path, a ".." step, a symbolic link, a zero byte, or a path
    // longer than the file system allows.
    TStage Stage(const QString& Archive);
    // The archive carries a file of this path (relative, "/" as separator).
    bool HasFile(const QString& RelativePath) const;

    // Moves Path to AsidePath (both in the program folder), to be put back
    // if the update is undone. A file (or link) already at AsidePath is kept
    // in the staging folder meanwhile: put back by the undo, gone with the
    // staging folder after Finish(). A folder there is never replaced.
    // False, with nothing moved, when it fails.
    bool MoveAside(const QString& Path, const QString& AsidePath);
    // Moves every staged entry into place, keeping the folder structure;
    // a file in the way is kept aside, a folder in the way of a file (or a
    // file in the way of a folder) fails. On failure everything done so far
    // is undone (MoveAside included) and false returned.
    bool MoveIn();
    // The update stays: the files kept aside in the staging folder go with
    // it (what MoveAside moved stays where it went).
    void Finish();

  private:
    struct TEntry {
        QString Name; // relative, "/" as separator
        bool Folder = false;
    };
    struct TStep {
        enum TKind { st_Made, st_Aside, st_In } Kind;
        QString Path;
        QString Aside; // st_Aside: where Path went
    };

    QString StagedFile(int Index) const;
    bool MakeFolders(const QString& RelativeFolder);
    bool PlaceFile(int Index);
    // Puts back what MoveAside and MoveIn did, last step first, and empties
    // the journal; what could not be put back marks the staging folder to
    // be kept.
    void Undo();

    QString FRoot; // the program folder, canonical
    std::unique_ptr<QTemporaryDir> FStaging;
    QList<TEntry> FEntries;
    QList<TStep> FJournal; // emptied by Undo() and Finish()
    bool FUndoFailed = false;
};
