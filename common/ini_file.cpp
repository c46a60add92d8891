/*
 * Holds an INI file as its list of text lines and answers each read by scanning them, so comments,
 * blank lines and the layout of untouched lines survive a write. The constructor decodes and
 * splits the file; Find locates a section and key, and every read and write goes through it. A
 * write edits the lines in memory, then Save rewrites the whole file.
 */
#include "ini_file.h"
#include "text_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// A header is any line whose trimmed text starts with "[" and holds a "]"; text after "]" is
// ignored, so " [ Main ] ;x" names "Main".
bool IsSectionLine(const QString& Line, QString* Name = nullptr) {
    const QString t = Line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    const int close = t.indexOf(u']');
    if (close < 0)
        return false;
    if (Name)
        *Name = t.mid(1, close - 1).trimmed();
    return true;
}

// One pair of the same quote, " or ', around the whole value.
bool IsEnclosed(const QString& Value) {
    return Value.size() >= 2 && (Value.front() == u'"' || Value.front() == u'\'') &&
           Value.back() == Value.front();
}

// Windows INI readers trim the value, then drop one pair of enclosing
// quotes: "  x  " reads as it stands between the quotes.
QString ValueAsRead(const QString& Written) {
    const QString t = Written.trimmed();
    return IsEnclosed(t) ? t.mid(1, t.size() - 2) : t;
}

// The form that reads back as Value: bare when it would, in double quotes
// when its outer blanks or enclosing quotes would be taken off. Only the
// outer pair is dropped on reading, so quotes inside need no escape.
QString ValueAsWritten(const QString& Value) {
    if (Value == Value.trimmed() && !IsEnclosed(Value))
        return Value;
    return u'"' + Value + u'"';
}

// Blank lines, lines starting with ";" and lines without "=" hold no key; the split is at the
// first "=", so "a=b=c" gives key "a" and value "b=c".
bool KeyOf(const QString& Line, QString& Key, QString& Value) {
    const QString t = Line.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return false;
    const int eq = t.indexOf(u'=');
    if (eq < 0)
        return false;
    Key = t.left(eq).trimmed();
    Value = ValueAsRead(t.mid(eq + 1));
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& FileName) : FFileName(FileName) {
    QFile f(FileName);
    // A missing or unreadable file leaves no lines: every read gives its default and the first
    // write creates the file.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    QString text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8.decode(bytes);
    // One invalid UTF-8 sequence anywhere makes the whole file decode as GBK.
    if (utf8.hasError())
        text = DecodeText(bytes, QStringLiteral("GBK")); // a legacy ANSI file
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    FLines = text.split(u'\n');
    // Save ends the last line with a line break, so without dropping this empty piece each load
    // and save would add a blank line.
    if (!FLines.isEmpty() && FLines.last().isEmpty())
        FLines.removeLast();
}

// Only the first section of that name is searched, since the scan stops at the next header.
// SectionLine is set even when the key is missing; an empty Key only locates the section.
bool TIniFile::Find(const QString& Section, const QString& Key, int& SectionLine,
                    int& KeyLine) const {
    SectionLine = -1;
    KeyLine = -1;
    bool inSection = false;
    for (int i = 0; i < FLines.size(); ++i) {
        QString name;
        if (IsSectionLine(FLines[i], &name)) {
            if (inSection)
                break;
            inSection = name.compare(Section, Qt::CaseInsensitive) == 0;
            if (inSection)
                SectionLine = i;
            continue;
        }
        if (!inSection || Key.isEmpty())
            continue;
        QString k, v;
        if (KeyOf(FLines[i], k, v) && k.compare(Key, Qt::CaseInsensitive) == 0) {
            KeyLine = i;
            return true;
        }
    }
    return false;
}

QString TIniFile::ReadString(const QString& Section, const QString& Key,
                             const QString& Default) const {
    int s, k;
    if (!Find(Section, Key, s, k))
        return Default;
    QString key, value;
    KeyOf(FLines[k], key, value);
    return value;
}

int TIniFile::ReadInteger(const QString& Section, const QString& Key, int Default) const {
    const QString v = ReadString(Section, Key, QString());
    bool ok = false;
    int r = v.toInt(&ok);
    // A "$" prefix reads as hexadecimal, so "$1F" gives 31; a missing value fails both and gives
    // Default.
    if (!ok && v.startsWith(u'$'))
        r = v.mid(1).toInt(&ok, 16); // hexadecimal in the platform's own notation
    return ok ? r : Default;
}

bool TIniFile::ReadBool(const QString& Section, const QString& Key, bool Default) const {
    // A missing value, or text such as "true" that is no integer, gives Default back.
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Key) const {
    int s, k;
    return Find(Section, Key, s, k);
}

QStringList TIniFile::ReadSection(const QString& Section) const {
    QStringList keys;
    int s, k;
    Find(Section, QString(), s, k);
    if (s < 0)
        return keys;
    for (int i = s + 1; i < FLines.size() && !IsSectionLine(FLines[i]); ++i) {
        QString key, value;
        if (KeyOf(FLines[i], key, value))
            keys << key;
    }
    return keys;
}

bool TIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value) {
    int s, k;
    const QString written = ValueAsWritten(Value);
    const QString line = Key + u'=' + written;
    if (Find(Section, Key, s, k)) {
        // The key keeps the spelling it has in the file.
        QString oldKey, oldValue;
        KeyOf(FLines[k], oldKey, oldValue);
        FLines[k] = oldKey + u'=' + written;
    } else if (s >= 0) {
        // A new key goes after the section's last non-blank line, so blank lines before the next
        // header stay below it: header at 0, keys at 1 and 2, blank at 3 gives insertAt 3.
        int insertAt = s + 1;
        for (int i = s + 1; i < FLines.size() && !IsSectionLine(FLines[i]); ++i)
            if (!FLines[i].trimmed().isEmpty())
                insertAt = i + 1;
        FLines.insert(insertAt, line);
    } else {
        FLines << u'[' + Section + u']' << line;
    }
    return Save();
}

bool TIniFile::WriteInteger(const QString& Section, const QString& Key, int Value) {
    return WriteString(Section, Key, QString::number(Value));
}

bool TIniFile::WriteBool(const QString& Section, const QString& Key, bool Value) {
    return WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::Save() {
    const QFileInfo fi(FFileName);
    QDir().mkpath(fi.absolutePath());
    // QSaveFile writes a temporary file that commit puts in place, so a failed write leaves the
    // previous file as it was.
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Every line, the last included, ends in CRLF, in UTF-8 whatever encoding was read.
    f.write((FLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return f.commit();
}
