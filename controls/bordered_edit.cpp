#include "bordered_edit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStringListModel>
#include <QStyleOptionFrame>

int TEnumString::Next(int celt, QStringList& rgelt, int* pceltFetched) {
    int i = 0;
    while (i < celt && FIndex < FStrings->size()) {
        rgelt << FStrings->at(FIndex);
        ++i;
        ++FIndex;
    }
    if (pceltFetched)
        *pceltFetched = i;
    return i == celt ? S_OK_ : S_FALSE_;
}

int TEnumString::Skip(int celt) {
    if (FIndex + celt <= FStrings->size()) {
        FIndex += celt;
        return S_OK_;
    }
    FIndex = int(FStrings->size());
    return S_FALSE_;
}

int TEnumString::Reset() {
    FIndex = 0;
    return S_OK_;
}

int TEnumString::Clone(TEnumString** ppenum) {
    if (ppenum)
        *ppenum = nullptr;
    return E_NOTIMPL_;
}

// ---------------------------------------------------------------------------
TOstrelCustomEdit::TOstrelCustomEdit(QWidget* AOwner) : QLineEdit(AOwner), FBorder(this) {
    // The frame is ours: the platform's edge is never drawn.
    setFrame(false);
    setAttribute(Qt::WA_Hover);
    resize(120, 24);
    FBorder.SetWidth(1);
    FBorder.SetRoundBorder(true);
    FMargins.OnChange = [this](TObject*) {
        UpdateTextMargins();
        update();
    };
    FBorder.OnChange = [this](TObject*) { update(); };
    UpdateTextMargins();
}

void TOstrelCustomEdit::SetAutoVerticalCenter(bool Value) {
    FAutoVerticalCenter = Value;
    UpdateTextMargins();
    update();
}

void TOstrelCustomEdit::SetBorder(const TEditBorderOption* Value) {
    FBorder.Assign(Value);
    update();
}

void TOstrelCustomEdit::SetColor(TColor Value) {
    FColor = Value;
    update();
}

int TOstrelCustomEdit::FontTextHeight() const {
    return QFontMetrics(font()).height();
}

TRect TOstrelCustomEdit::TextAreaRect() const {
    const QMargins M = textMargins();
    return TRect(M.left(), M.top(), width() - M.right(), height() - M.bottom());
}

void TOstrelCustomEdit::UpdateTextMargins() {
    int Top, Bottom;
    if (FAutoVerticalCenter) {
        Top = Bottom = std::max(0, (height() - FontTextHeight()) / 2);
    } else {
        Top = FMargins.Top() + 2;
        Bottom = FMargins.Bottom();
    }
    setTextMargins(FMargins.Left(), Top, FMargins.Right(), Bottom);
}

TColor TOstrelCustomEdit::BorderColor() const {
    // Disabled edits keep the normal or hover colour: Disable is not used.
    if (hasFocus())
        return FBorder.Color()->Focused();
    return FMousein ? FBorder.Color()->Active() : FBorder.Color()->Normal();
}

void TOstrelCustomEdit::PaintBackground(QPainter& DC) const {
    if (FTransparent)
        CopyParentBackground(DC, const_cast<TOstrelCustomEdit*>(this));
    else
        GdipFillShape(DC, TRect(0, 0, width(), height()), shape_Rect, FColor);
}

void TOstrelCustomEdit::PaintBorder(QPainter& DC) const {
    const int W = width(), H = height();
    if (FBorder.Width() <= 0)
        return;
    const TColor C = BorderColor();
    if (C == clNone)
        return;
    if (FBorder.RoundBorder())
        GdipDrawRoundRect(DC, TRect(0, 0, W, H), C, FBorder.Width());
    else
        GdipDrawRect(DC, TRect(0, 0, W - 1, H - 1), C, FBorder.Width());
}

void TOstrelCustomEdit::initStyleOption(QStyleOptionFrame* Option) const {
    QLineEdit::initStyleOption(Option);
    // The background is ours (its colour or the parent's, enabled or not):
    // the style's panel must not cover it with the palette's base colour.
    Option->palette.setBrush(QPalette::Base, Qt::transparent);
}

void TOstrelCustomEdit::paintEvent(QPaintEvent* Event) {
    {
        QPainter P(this);
        PaintBackground(P);
    }
    QLineEdit::paintEvent(Event);
    // The border last, so nothing the base class draws covers it.
    QPainter P(this);
    PaintBorder(P);
}

void TOstrelCustomEdit::enterEvent(QEnterEvent* Event) {
    QLineEdit::enterEvent(Event);
    FMousein = true;
    update();
}

void TOstrelCustomEdit::leaveEvent(QEvent* Event) {
    QLineEdit::leaveEvent(Event);
    FMousein = false;
    update();
}

void TOstrelCustomEdit::resizeEvent(QResizeEvent* Event) {
    QLineEdit::resizeEvent(Event);
    UpdateTextMargins();
}

void TOstrelCustomEdit::SetAutoComplete(bool Value) {
    if (Value == FAutoComplete)
        return;
    FAutoComplete = Value;
    BindAutoComplete(Value);
}

void TOstrelCustomEdit::SetAutoCompleteList(const QStringList& Value) {
    FAutoCompleteList = Value;
    if (FAutoComplete)
        BindAutoComplete(true);
}

void TOstrelCustomEdit::BindAutoComplete(bool Enable) {
    if (FAutoCompleteList.isEmpty() && !FCompleter)
        return;
    if (!FCompleter) {
        FCompleterModel = new QStringListModel(this);
        // Not the edit's child: QLineEdit deletes a completer of its own
        // when it is unbound, and this one is bound again later.
        FCompleter = new QCompleter(FCompleterModel, FCompleterModel);
        FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
        // The list drops down with the items that begin with the text typed;
        // the first of them is appended as typing goes on (AutoAppend).
        FCompleter->setCompletionMode(QCompleter::PopupCompletion);
        // The suggestions are read from the list again at each keystroke,
        // so a change of the list shows at the next one.
        connect(this, &QLineEdit::textEdited, this, [this] { FeedCompleter(); });
    }
    FeedCompleter();
    setCompleter(Enable ? FCompleter : nullptr);
}

bool TOstrelCustomEdit::CompleterBound() const {
    return FCompleter && completer() == FCompleter;
}

void TOstrelCustomEdit::keyPressEvent(QKeyEvent* Event) {
    // Up or Down drops the list down while it is not shown: all items in
    // an empty edit, else those that begin with the text typed.
    const bool UpDown = Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down;
    if (CompleterBound() && UpDown && !(Event->modifiers() & ~Qt::KeypadModifier) &&
        !FCompleter->popup()->isVisible()) {
        FeedCompleter();
        FCompleter->setCompletionPrefix(TypedText());
        FCompleter->complete();
        Event->accept();
        return;
    }
    const QString Before = text();
    QLineEdit::keyPressEvent(Event);
    // Only a character typed appends: deleting must leave what is left.
    const QString Typed = Event->text();
    if (CompleterBound() && !Typed.isEmpty() && Typed.at(0).isPrint() && text() != Before)
        AutoAppend();
}

QString TOstrelCustomEdit::TypedText() const {
    // An appended part is selected up to the end: it was not typed.
    if (hasSelectedText() && selectionEnd() == text().size())
        return text().left(selectionStart());
    return text();
}

void TOstrelCustomEdit::AutoAppend() {
    const QString Typed = text();
    if (echoMode() != QLineEdit::Normal || Typed.isEmpty() || hasSelectedText() ||
        cursorPosition() != Typed.size())
        return;
    for (const QString& Item : FCompleterModel->stringList()) {
        if (!Item.startsWith(Typed, Qt::CaseInsensitive))
            continue;
        if (Item.size() > Typed.size()) {
            // What was typed stays as typed; the rest of the first match
            // follows it, selected, so typing on replaces it.
            setText(Typed + Item.mid(Typed.size()));
            setSelection(int(Typed.size()), int(Item.size() - Typed.size()));
        }
        return;
    }
}

void TOstrelCustomEdit::FeedCompleter() {
    if (!FCompleterModel)
        return;
    TEnumString Enum(&FAutoCompleteList);
    QStringList Items;
    Enum.Reset();
    while (Enum.Next(16, Items, nullptr) == S_OK_) {
    }
    if (FCompleterModel->stringList() != Items)
        FCompleterModel->setStringList(Items);
}
