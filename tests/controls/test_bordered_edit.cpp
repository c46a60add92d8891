// The bordered edit: border colour by focus and hover, the text area inside
// the margins, and the auto-complete list read live through its enumerator.
#include "bordered_edit.h"
#include "controls_test_util.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCompleter>
#include <QEnterEvent>

TEST(EnumString, HandsOutTheListLive) {
    QStringList L{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    TEnumString E(&L);
    QStringList Got;
    int Fetched = -1;
    EXPECT_EQ(E.Next(2, Got, &Fetched), S_OK_);
    EXPECT_EQ(Fetched, 2);
    EXPECT_EQ(E.Next(5, Got, &Fetched), S_FALSE_); // more than remain
    EXPECT_EQ(Fetched, 1);
    EXPECT_EQ(Got, L);
    EXPECT_EQ(E.Reset(), S_OK_);
    EXPECT_EQ(E.Skip(2), S_OK_);
    EXPECT_EQ(E.Skip(2), S_FALSE_); // past the end: stays at the end
    EXPECT_EQ(E.Next(1, Got, nullptr), S_FALSE_);
    L << QStringLiteral("d"); // read live
    EXPECT_EQ(E.Next(1, Got, &Fetched), S_OK_);
    EXPECT_EQ(Got.last(), QStringLiteral("d"));
    TEnumString* Copy = &E;
    EXPECT_EQ(E.Clone(&Copy), E_NOTIMPL_);
    EXPECT_EQ(Copy, nullptr);
}

TEST(BorderedEdit, BorderFollowsFocusAndHover) {
    QWidget Window;
    Window.resize(200, 100);
    TOstrelWin10Edit E(&Window);
    E.move(10, 10);
    E.setFixedSize(180, 24);
    Window.show();
    Window.activateWindow();
    QApplication::setActiveWindow(&Window);
    E.clearFocus();
    // Round corners: check the middle of the top and left edges.
    auto Border = [&] {
        const QImage Img = E.RenderFrame();
        EXPECT_EQ(PixelColor(Img, 90, 0), PixelColor(Img, 0, 12));
        return PixelColor(Img, 90, 0);
    };
    EXPECT_EQ(Border(), TColor(14277081)); // normal
    EXPECT_TRUE(PixelIs(E.RenderFrame(), 90, 12, clWhite));
    QEnterEvent Enter(QPointF(1, 1), QPointF(1, 1), E.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&E, &Enter);
    EXPECT_EQ(Border(), TColor(9013641)); // hover
    E.setFocus();
    ASSERT_TRUE(E.hasFocus());
    EXPECT_EQ(Border(), TColor(14120960)); // focused, hovered or not
    E.clearFocus();
    E.setEnabled(false);
    EXPECT_EQ(Border(), TColor(9013641)); // disabled: never the Disable colour
    E.Border()->SetWidth(0);
    EXPECT_TRUE(PixelIs(E.RenderFrame(), 90, 0, clWhite));
}

TEST(BorderedEdit, TextAreaInsideTheMargins) {
    TOstrelWin10Edit E;
    E.resize(120, 24);
    EXPECT_EQ(E.TextAreaRect(), TRect(6, 4, 114, 22));
    E.SetAutoVerticalCenter(true);
    const int t = (24 - QFontMetrics(E.font()).height()) / 2;
    EXPECT_EQ(E.TextAreaRect(), TRect(6, t, 114, 24 - t));
}

TEST(BorderedEdit, AutoCompleteBindsOnlyWithAList) {
    TOstrelWin10Edit E;
    E.SetAutoComplete(true);
    EXPECT_EQ(E.completer(), nullptr); // empty list: only the flag
    E.SetAutoCompleteList({QStringLiteral("alice"), QStringLiteral("bob")});
    ASSERT_NE(E.completer(), nullptr);
    EXPECT_EQ(E.completer()->model()->rowCount(), 2);
    E.SetAutoCompleteList({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("al")});
    EXPECT_EQ(E.completer()->model()->rowCount(), 3);
    E.SetAutoComplete(false);
    EXPECT_EQ(E.completer(), nullptr);
}
