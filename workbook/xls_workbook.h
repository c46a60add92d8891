// Excel 97-2003 (BIFF8) workbooks: a model of sheets, text cells and column
// widths that loads an .xls file and saves the whole model as a new .xls.
//
// Loading takes sheet names, text cells (shared strings, LABEL and RSTRING
// records), number cells (kept as their shortest decimal text) and column
// widths; formulas, formatting and everything else are not kept. Saving
// writes every cell as a text cell (shared strings, UTF-16 where needed), so
// digit strings keep their leading zeros.
//
// Every failure raises EXlsWorkbookError with a readable reason: a file that
// is not a compound file, an Office Open XML file, an encrypted or BIFF5
// workbook, a damaged file, a limit broken by a setter, a file that cannot be
// written. A failed load leaves the workbook as it was.
//
// Filling a template of the program's resources:
//     TXlsWorkbook book;
//     book.LoadFromFile(":/TAOBAOXLS");   // or LoadFromStream on an open QFile
//     book.Sheet(0).SetText(0, 1, OrderNumber);
//     book.SaveToFile(FileName);
// Objects hold no shared state: one object per thread at a time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;

class EXlsWorkbookError : public std::runtime_error {
  public:
    explicit EXlsWorkbookError(const QString& reason);
    QString Reason() const { return FReason; }

  private:
    QString FReason;
};

struct TXlsCell {
    int Col = 0;
    int Row = 0;
    QString Text;
};

class TXlsSheet {
  public:
    static constexpr int MaxRow = 65535;
    static constexpr int MaxCol = 255;
    static constexpr int MaxTextLength = 32767;
    static constexpr int MaxNameLength = 31;

    QString Name() const { return FName; }

    // Col 0 is column A, Row 0 the first row. An empty Text empties the cell.
    // Raises when Col or Row lies outside the sheet or Text is longer than
    // MaxTextLength UTF-16 units.
    void SetText(int Col, int Row, const QString& Text);
    // Empty for an empty cell or one outside the sheet.
    QString Text(int Col, int Row) const;
    bool HasCell(int Col, int Row) const;
    int CellCount() const { return int(FCells.size()); }
    // Every non-empty cell, by row and then by column.
    QList<TXlsCell> Cells() const;

    // Widths in 1/256 of the width of a character (23.9 characters: 6118).
    // -1 (or any negative Width) gives the column back its default width.
    void SetColWidth(int Col, int Width);
    int ColWidth(int Col) const;
    // Columns that have a width of their own, ascending.
    QList<int> ColsWithWidth() const;

  private:
    friend class TXlsWorkbook;
    friend class TXlsReader;
    explicit TXlsSheet(const QString& Name) : FName(Name) {}
    static quint32 Key(int Col, int Row) { return (quint32(Row) << 8) | quint32(Col); }

    QString FName;
    std::map<quint32, QString> FCells; // row-major order
    std::map<int, int> FColWidths;
};

class TXlsWorkbook {
  public:
    // A new workbook has no sheets; AddSheet adds them.
    TXlsWorkbook();
    ~TXlsWorkbook();
    TXlsWorkbook(const TXlsWorkbook&) = delete;
    TXlsWorkbook& operator=(const TXlsWorkbook&) = delete;

    void Clear();
    int SheetCount() const { return int(FSheets.size()); }
    // Raises for an index outside 0..SheetCount()-1.
    TXlsSheet& Sheet(int Index);
    const TXlsSheet& Sheet(int Index) const;
    // Names: 1 to 31 characters, none of : \ / ? * [ ], unique regardless of
    // case; raises otherwise. References to sheets stay valid until Clear or
    // a successful load.
    TXlsSheet& AddSheet(const QString& Name);

    void LoadFromBytes(const QByteArray& Data);
    // Reads the device from its current position to the end.
    void LoadFromStream(QIODevice& Stream);
    void LoadFromFile(const QString& FileName);

    // Raises when the workbook has no sheet.
    QByteArray SaveToBytes() const;
    // Writes the whole file beside its target and puts it in place, so an
    // existing file is replaced and a failed save leaves it untouched.
    void SaveToFile(const QString& FileName) const;

  private:
    friend class TXlsReader;
    // AddSheet without the check for a duplicate name.
    TXlsSheet& AppendSheet(const QString& Name);

    std::vector<std::unique_ptr<TXlsSheet>> FSheets;
};
