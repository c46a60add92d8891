// The form skin's painting: caption (background, title tab strip, icon and
// text, system buttons) composed off-screen and copied in one go, then the
// border filled through a clip that keeps caption and client area out.
#include "form_skin.h"

#include <QPainter>

void TOstrelCustomFormEx::RepaintNonClient() {
    if (!FForm || !FInstalled)
        return;
    const QMargins M = NonClientMargins();
    const QRect Full = FForm->rect();
    const QRegion Nc = QRegion(Full) - QRegion(Full.marginsRemoved(M));
    FForm->repaint(Nc);
}

void TOstrelCustomFormEx::PaintNonClient(QPainter& P) {
    if (!FForm)
        return;
    ++FNcPaints;
    const int W = FForm->width(), H = FForm->height();
    const TRect C = ClientAreaRect();
    QRegion Frame(0, 0, W, H);
    if (FTitle.Visible()) {
        const TRect T = TitleRect();
        CalcSysButtons();
        PaintTitle(P, T, CaptionBand());
        Frame -= QRegion(T.Left, T.Top, T.Width(), C.Bottom - T.Top);
    }
    // The client area never takes the border colour, with or without a
    // caption.
    Frame -= QRegion(C.Left, C.Top, C.Width(), C.Height());
    if (Maximized() || (FForm->windowState() & Qt::WindowMinimized))
        return;
    P.save();
    P.setClipRegion(Frame, Qt::IntersectClip);
    GdipFillShape(P, TRect(0, 0, W, H), shape_Rect, FBorder.Color());
    P.restore();
}

// T is the title rectangle; Band what shows as caption (wider than T in a
// maximised window): background, separator and the copy cover Band.
void TOstrelCustomFormEx::PaintTitle(QPainter& DC, const TRect& T, const TRect& Band) {
    QImage Mem(FForm->size(), QImage::Format_ARGB32_Premultiplied);
    Mem.fill(Qt::transparent);
    {
        QPainter M(&Mem);
        auto Separator = [&](int YTop, int YBottom) {
            const TTabHeadOptions* O = FTitleTabs->GetOptions();
            const int Y = O->ItemAlign() == tabtop ? YTop : YBottom;
            GdipDrawLine(M, Band.Left, Y, Band.Right, Y, FTitleTabs->GetItemOption()->BordColor(),
                         1);
        };
        if (OnCustomDrawTitle) {
            OnCustomDrawTitle(this, M, Band);
            if (FTitleTabs) {
                const TRect A = TabArea();
                // On the caption's last row, so the copy to the window shows it.
                Separator(A.Bottom - 1, A.Top);
                PaintStrip(M, A);
            }
        } else {
            if (FTitle.Background()->HasGraphic())
                GdipDrawPicture(M, Band, *FTitle.Background(), dps_Hor3Part);
            else
                GdipFillGradient(M, Band, shape_Rect, FTitle.Color()->StartColor(),
                                 FTitle.Color()->EndColor(), FTitle.Color()->Style());
            if (FTitleTabs) {
                const TRect A = TabArea();
                Separator(A.Bottom - 1, A.Top);
                PaintStrip(M, A);
            }
            if (FCaption.Visible())
                PaintCaption(M, T);
        }
        PaintSysButtons(M);
    }
    DC.drawImage(QPoint(Band.Left, Band.Top), Mem,
                 QRect(Band.Left, Band.Top, Band.Width(), Band.Height()));
}

void TOstrelCustomFormEx::PaintStrip(QPainter& DC, const TRect& A) {
    // The strip paints from its own origin: put that on the tab area.
    DC.save();
    DC.translate(A.Left, A.Top);
    DC.setClipRect(QRect(0, 0, A.Width(), A.Height()), Qt::IntersectClip);
    FTitleTabs->PaintTabs(DC, TRect(0, 0, A.Width(), A.Height()));
    DC.restore();
}

// The window system's frame of a maximised window hangs over the screen's
// edges; here the window ends there, so icon and text need no shift by the
// frame size: they keep the places they have in a normal window.
void TOstrelCustomFormEx::PaintCaption(QPainter& DC, const TRect& T) {
    int x = T.Left + 4;
    if (FIcon.Visible() && FIcon.Icon()->HasGraphic()) {
        const int s = FIcon.Size() * TScreenMetrics::PixelsPerInch() / 100;
        const int y = (CaptionHeight() - s) / 2;
        GdipDrawPicture(DC, TRect(x, y, x + s, y + s), *FIcon.Icon(), dps_Stretch);
        x += s;
    }
    const TRect R(x + 2, T.Top, FSysBtnLeft - 4, T.Bottom);
    const TFont* F = FCaption.Font();
    int Points = F->Size();
    if (IsScaled())
        Points = Points * TScreenMetrics::PixelsPerInch() / 100;
    DC.save();
    DC.setFont(F->ToQFont(Points));
    DC.setPen(ToQColor(F->Color()));
    DC.setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()), Qt::IntersectClip);
    int Flags = Qt::TextSingleLine | Qt::AlignVCenter;
    Flags |= FCaption.TextAlignment() == taRightJustify ? Qt::AlignRight
             : FCaption.TextAlignment() == taCenter     ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
    DC.drawText(QRect(R.Left, R.Top, R.Width(), R.Height()), Flags, FForm->windowTitle());
    DC.restore();
}

void TOstrelCustomFormEx::PaintSysButtons(QPainter& DC) {
    auto Frame = [this](TsysBtnState Over, TsysBtnState Down) {
        return FSysbtnState == Over ? 1 : FSysbtnState == Down ? 2 : 0;
    };
    auto Draw = [&](TPicture& Pic, TMousePlace Place, int Index) {
        const TRect R = SysButtonRect(Place);
        if (R.Width() > 0 && R.Height() > 0 && Pic.HasGraphic())
            GdipDrawPictureIndex(DC, R, Pic, Index, 4);
    };
    Draw(*FTitle.CloseButton(), sbp_CloseBtn, Frame(sbs_CloseOver, sbs_CloseDown));
    Draw(*FTitle.MaxButton(), sbp_MaxBtn, Frame(sbs_MaxOver, sbs_MaxDown));
    Draw(*FTitle.MinButton(), sbp_MinBtn, Frame(sbs_Minover, sbs_MinDown));
}
