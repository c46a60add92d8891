// The folders where the program keeps its per-user files, and the placement
// of the web engine library there. Every path is built fresh on each call.
#pragma once

#include <QByteArray>
#include <QString>

// The two candidates for the base folder: the "APPDATA" environment value
// (empty when unset) and the user's documents folder (empty when unknown).
QString GetAppDataDir();
QString GetDocumentsDir();
// <base>/Marnel (base: APPDATA when it names a folder, else the documents
// folder); created (one level) when missing. No trailing delimiter.
QString GetDataDir();
// <data>/Temp, created when missing. No trailing delimiter.
QString GetTempDir();
// <temp>/Cookies/ with a trailing delimiter; not created (callers create
// their own folder below it).
QString GetCookiesDir();
// <data>/node.dll
QString GetNodeDllPath();

// Makes sure GetNodeDllPath holds the program's engine library: left alone
// when its MD5 equals that of the carried library, else written anew through
// a temporary file and a rename (so a copy that another running program has
// loaded is never truncated). Raises std::runtime_error when the file cannot
// be read or written.
void ExtractNodeDll();

// The engine library as the program carries it (the unpacked resource), and
// its MD5 in lower case. Empty when the program carries none.
QByteArray NodeDllBytes();
QString NodeDllDigest();
// Writes Bytes to Path unless a file with the MD5 Digest is there; through a
// temporary file in the same folder and a rename; missing parent folders are
// created. Answers True when it wrote.
bool PlaceFileByDigest(const QString& Path, const QByteArray& Bytes, const QString& Digest);
