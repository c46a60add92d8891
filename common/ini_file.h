// An INI file with the Windows semantics: sections and keys compared without
// regard to case, values read trimmed with one pair of enclosing quotes (" or
// ') dropped, every write goes to disk at once. A value is written so that
// it reads back exactly: bare, or in double quotes when it has outer blanks
// or enclosing quotes of its own. Files are written in UTF-8; a legacy file in the local
// ANSI code page (GBK) is read as well. QSettings is not used: it rewrites
// values and layout.
#pragma once

#include <QString>
#include <QStringList>

class TIniFile {
  public:
    explicit TIniFile(const QString& FileName);

    QString FileName() const { return FFileName; }

    QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
    // A value that is not a decimal integer reads as Default.
    int ReadInteger(const QString& Section, const QString& Key, int Default) const;
    // Read as an integer: any value other than 0 is true.
    bool ReadBool(const QString& Section, const QString& Key, bool Default) const;
    bool ValueExists(const QString& Section, const QString& Key) const;
    QStringList ReadSection(const QString& Section) const;

    // Each write updates the file at once; false when it cannot be written
    // (the value is kept in memory all the same).
    bool WriteString(const QString& Section, const QString& Key, const QString& Value);
    bool WriteInteger(const QString& Section, const QString& Key, int Value);
    bool WriteBool(const QString& Section, const QString& Key, bool Value);

  private:
    bool Find(const QString& Section, const QString& Key, int& SectionLine, int& KeyLine) const;
    bool Save();

    QString FFileName;
    QStringList FLines;
};
