// The image progress bar: background only up to 5 %, the bar over the done
// part with its percentage, repaints and events only on a change.
#include "controls_test_util.h"
#include "progress_bar.h"

#include <QPainter>

namespace {

constexpr TColor Track = 0x00C000; // green
constexpr TColor Bar = 0x0000C0;   // red

class TCountingBar : public TOstrelImgProgressbar {
  public:
    int Repaints = 0;
    void Repaint() override { ++Repaints; }
};

void Flat(TCountingBar& B) {
    TPicture Back, Fill;
    Back.SetGraphic(FilledImage(6, 6, Track));
    Fill.SetGraphic(FilledImage(6, 6, Bar));
    B.SetBackImg(&Back);
    B.SetBarImg(&Fill);
}

} // namespace

TEST(ImgProgressbar, DefaultsAndImages) {
    TOstrelImgProgressbar B;
    EXPECT_EQ(B.size(), QSize(200, 30));
    EXPECT_EQ(B.Position(), 0);
    EXPECT_EQ(B.Font()->Name(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(B.BarImg()->Graphic().size(), QSize(676, 10));
    EXPECT_EQ(B.BackImg()->Graphic().size(), QSize(972, 10));
}

TEST(ImgProgressbar, BarCoversTheDonePartFromSixPercent) {
    TCountingBar B;
    Flat(B);
    struct {
        int Position;
        int BarEnd; // first column right of the bar (0: none)
    } Cases[] = {{0, 0}, {5, 0}, {6, 12}, {50, 100}, {100, 200}, {150, 200}, {-20, 0}};
    for (const auto& C : Cases) {
        B.SetPosition(C.Position);
        const QImage Img = B.RenderImage();
        // Row 1 lies above the text.
        if (C.BarEnd > 0) {
            EXPECT_TRUE(PixelIs(Img, C.BarEnd - 1, 1, Bar)) << C.Position;
        }
        if (C.BarEnd < 200) {
            EXPECT_TRUE(PixelIs(Img, C.BarEnd, 1, Track)) << C.Position;
        }
        EXPECT_TRUE(PixelIs(Img, 199, 29, C.BarEnd == 200 ? Bar : Track)) << C.Position;
    }
}

TEST(ImgProgressbar, PercentageEndsAtTheBar) {
    TCountingBar B;
    Flat(B);
    B.SetPosition(50);
    const QImage Img = B.RenderImage();
    // Dark text pixels only in the 30-pixel box that ends at x = 100.
    int Inside = 0, Outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) {
            const TColor C = PixelColor(Img, x, y);
            if (C == Bar || C == Track)
                continue;
            (x >= 70 && x < 100 ? Inside : Outside)++;
        }
    EXPECT_GT(Inside, 10);
    EXPECT_EQ(Outside, 0);
}

TEST(ImgProgressbar, OnlyAChangeRepaintsAndReports) {
    TCountingBar B;
    int Reports = 0;
    int Seen = -1;
    B.OnProgressChange = [&](TObject* Sender) {
        ++Reports;
        // The bar has repainted before the event.
        Seen = static_cast<TCountingBar*>(Sender)->Repaints;
    };
    B.SetPosition(40);
    EXPECT_EQ(Reports, 1);
    EXPECT_EQ(Seen, 1);
    B.SetPosition(40);
    EXPECT_EQ(Reports, 1);
    EXPECT_EQ(B.Repaints, 1);
    TTextOffset O;
    O.SetX(10);
    B.SetTextOffset(&O);
    EXPECT_EQ(B.Repaints, 1);
    EXPECT_EQ(B.TextOffset()->X(), 10);
}

// At the smallest text size "100%" is wider than 30 pixels: the box grows to
// the left so the whole text shows, still ending at the bar's end. The text
// drawn on its own, unclipped, gives the ink expected.
TEST(ImgProgressbar, WholePercentageShowsAtAnyWidth) {
    auto InkColumns = [](const QImage& Img, int From, int To) {
        int First = -1, Last = -1;
        for (int x = From; x < To; ++x)
            for (int y = 0; y < Img.height(); ++y) {
                const TColor C = PixelColor(Img, x, y);
                if (C == Bar || C == Track)
                    continue;
                if (First < 0)
                    First = x;
                Last = x;
                break;
            }
        return std::pair{First, Last};
    };
    for (int Position : {100, 99}) {
        TCountingBar B;
        Flat(B);
        B.SetPosition(Position);
        // What the bar shows, in device pixels: the text is laid out at the
        // screen's pixel ratio, and so is the text drawn alone.
        const QImage Img = B.grab().toImage();
        const qreal Ratio = Img.devicePixelRatio();
        const int End = qRound(200 * Position / 100 * Ratio);

        QImage Alone = FilledImage(Img.width(), Img.height(), Bar);
        Alone.setDevicePixelRatio(Ratio);
        {
            QPainter P(&Alone);
            P.setFont(B.Font()->ToQFont(B.Font()->Size()));
            P.setPen(ToQColor(B.Font()->Color()));
            P.drawText(QRect(40, 0, 160, 30), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::number(Position) + u'%');
        }
        const auto [AloneFirst, AloneLast] = InkColumns(Alone, 0, Alone.width());
        const auto [First, Last] = InkColumns(Img, 0, Img.width());
        ASSERT_GE(AloneFirst, 0);
        // Inside the bar, and nothing cut off.
        EXPECT_LT(Last, End) << Position;
        EXPECT_EQ(Last - First, AloneLast - AloneFirst) << Position;
    }
}
