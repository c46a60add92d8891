// A single-line edit with its own frame: inner margins around the text, a
// painted background (its colour, or the parent's background when
// Transparent) and a one-colour border that follows focus and hover; the
// text line optionally centred; auto-complete fed live from a string list
// through an enumerator: the drop-down of the matching items and the first
// match appended as the seller types.
#pragma once

#include "control_base.h"

#include <QLineEdit>
#include <QStringList>

class QCompleter;
class QStringListModel;

// HRESULT-like answers of the enumerator.
inline constexpr int S_OK_ = 0;
inline constexpr int S_FALSE_ = 1;
inline constexpr int E_NOTIMPL_ = int(0x80004001u);

// Hands out the items of a string list that it reads live (not owned).
class TEnumString {
  public:
    explicit TEnumString(const QStringList* Strings) : FStrings(Strings) {}
    // Up to celt items from the current one; Fetched gets their number.
    // S_OK_ when celt items were handed out, else S_FALSE_.
    int Next(int celt, QStringList& rgelt, int* pceltFetched);
    int Skip(int celt);
    int Reset();
    int Clone(TEnumString** ppenum);

  private:
    const QStringList* FStrings;
    int FIndex = 0;
};

class TOstrelCustomEdit : public QLineEdit, public TObject {
  public:
    explicit TOstrelCustomEdit(QWidget* AOwner = nullptr);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }
    bool AutoComplete() const { return FAutoComplete; }
    // Only a change does anything: stores and binds (or unbinds) the drop-down.
    void SetAutoComplete(bool Value);
    const QStringList& AutoCompleteList() const { return FAutoCompleteList; }
    // Copies the list; binds the drop-down when AutoComplete.
    void SetAutoCompleteList(const QStringList& Value);
    bool AutoVerticalCenter() const { return FAutoVerticalCenter; }
    void SetAutoVerticalCenter(bool Value);
    TEditBorderOption* Border() { return &FBorder; }
    void SetBorder(const TEditBorderOption* Value);
    // The inner margins between the control's edge and the text
    // (Left 6, Top 2, Right 6, Bottom 2).
    TMargins* Margins() { return &FMargins; }
    // The colour behind the text when not Transparent (default white).
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    bool MouseIn() const { return FMousein; }
    // The border colour for the current focus and hover.
    TColor BorderColor() const;
    // The rectangle the text line takes, in control coordinates.
    TRect TextAreaRect() const;
    QCompleter* Completer() const { return FCompleter; }

  protected:
    void initStyleOption(QStyleOptionFrame* Option) const override;
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // With the drop-down bound: a typed character appends the rest of the
    // first item that begins with the text, selected; Up or Down drops the
    // list down.
    void keyPressEvent(QKeyEvent* Event) override;

  private:
    int FontTextHeight() const;
    void UpdateTextMargins();
    void PaintBackground(QPainter& DC) const;
    void PaintBorder(QPainter& DC) const;
    void BindAutoComplete(bool Enable);
    void FeedCompleter();
    bool CompleterBound() const;
    QString TypedText() const;
    void AutoAppend();

    bool FTransparent = false;
    bool FAutoComplete = false;
    QStringList FAutoCompleteList;
    bool FAutoVerticalCenter = false;
    TEditBorderOption FBorder;
    TMargins FMargins{6, 2, 6, 2};
    TColor FColor = clWindow;
    bool FMousein = false;
    QCompleter* FCompleter = nullptr;
    QStringListModel* FCompleterModel = nullptr;
};

class TOstrelWin10Edit : public TOstrelCustomEdit {
  public:
    using TOstrelCustomEdit::TOstrelCustomEdit;
};
