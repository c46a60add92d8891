#include "bordered_edit.h"

#include <QCompleter>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QStringListModel>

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

QImage TOstrelCustomEdit::RenderFrame() const {
    QImage Img(size(), QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    PaintBackground(P);
    PaintBorder(P);
    return Img;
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
        FCompleter = new QCompleter(FCompleterModel, this);
        FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
        FCompleter->setCompletionMode(QCompleter::PopupCompletion);
        // The suggestions are read from the list again at each keystroke,
        // so a change of the list shows at the next one.
        connect(this, &QLineEdit::textEdited, this, [this] { FeedCompleter(); });
    }
    FeedCompleter();
    setCompleter(Enable ? FCompleter : nullptr);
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
