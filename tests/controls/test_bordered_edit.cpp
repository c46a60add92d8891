// The bordered edit: border colour by focus and hover, the text area inside
// the margins, and the auto-complete list read live through its enumerator.
#include "bordered_edit.h"
#include "controls_test_util.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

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

// What the screen shows: the window grabbed after the mouse moved and
// clicked through the window system.
TEST(BorderedEdit, BorderOnScreenFollowsHoverFocusAndStaysWhenDisabled) {
    QWidget Window;
    Window.resize(240, 100);
    TOstrelWin10Edit E(&Window);
    E.setGeometry(20, 20, 180, 24);
    QLineEdit Other(&Window); // takes the focus away
    Other.setGeometry(20, 60, 100, 24);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QWindow* Win = Window.windowHandle();
    QTest::mouseMove(Win, QPoint(120, 90)); // on the window, off both edits
    Other.setFocus();

    // Round corners: the middle of the top and left edges; the background
    // just inside the border.
    auto Shot = [&] { return Window.grab().toImage(); };
    auto ExpectBorder = [&](TColor Colour, const char* State) {
        const QImage Img = Shot();
        EXPECT_TRUE(PixelIs(Img, 20 + 90, 20, Colour)) << State;
        EXPECT_TRUE(PixelIs(Img, 20, 20 + 12, Colour)) << State;
        EXPECT_TRUE(PixelIs(Img, 20 + 90, 20 + 23, Colour)) << State;
        EXPECT_TRUE(PixelIs(Img, 20 + 179, 20 + 12, Colour)) << State;
        EXPECT_TRUE(PixelIs(Img, 20 + 2, 20 + 12, clWhite)) << State;
    };
    ExpectBorder(14277081, "normal");
    QTest::mouseMove(Win, QPoint(110, 32));
    ExpectBorder(9013641, "hover");
    QTest::mouseClick(Win, Qt::LeftButton, Qt::NoModifier, QPoint(110, 32));
    ASSERT_TRUE(E.hasFocus());
    ExpectBorder(14120960, "focused and hovered");
    QTest::mouseMove(Win, QPoint(120, 90));
    ExpectBorder(14120960, "focused");
    Other.setFocus();
    E.setEnabled(false);
    // Never the Disable colour nor the style's grey: its own colours.
    ExpectBorder(14277081, "disabled");
    QTest::mouseMove(Win, QPoint(110, 32));
    ExpectBorder(9013641, "disabled, hovered");
    E.setEnabled(true);
    QTest::mouseMove(Win, QPoint(120, 90));
    E.Border()->SetWidth(0);
    EXPECT_TRUE(PixelIs(Shot(), 20 + 90, 20, clWhite)); // no border: background only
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
    E.SetAutoComplete(true); // bound again
    ASSERT_NE(E.completer(), nullptr);
    EXPECT_EQ(E.completer()->model()->rowCount(), 3);
}

// Typed through the window system: the list drops down with the items that
// begin with the text, the first of them is appended (the appended part
// selected, so typing on replaces it), deleting appends nothing, and Down
// in an empty edit drops the whole list down.
TEST(BorderedEdit, AutoCompleteSuggestsAppendsAndDropsDown) {
    QWidget Window;
    Window.resize(240, 60);
    TOstrelWin10Edit E(&Window);
    E.setGeometry(20, 20, 180, 24);
    E.SetAutoComplete(true);
    E.SetAutoCompleteList(
        {QStringLiteral("bob"), QStringLiteral("seller"), QStringLiteral("seven")});
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    E.setFocus();
    QWindow* Win = Window.windowHandle();
    auto Type = [&](const QString& Keys) {
        for (QChar C : Keys)
            QTest::keyClick(Win, C.toLatin1());
    };
    QAbstractItemView* Popup = E.completer()->popup();

    Type(QStringLiteral("se"));
    EXPECT_EQ(E.text(), QStringLiteral("seller"));
    EXPECT_EQ(E.selectedText(), QStringLiteral("ller"));
    EXPECT_TRUE(Popup->isVisible());
    EXPECT_EQ(Popup->model()->rowCount(), 2); // seller, seven

    Type(QStringLiteral("V")); // replaces the appended part; the case typed stays
    EXPECT_EQ(E.text(), QStringLiteral("seVen"));
    EXPECT_EQ(E.selectedText(), QStringLiteral("en"));
    EXPECT_EQ(Popup->model()->rowCount(), 1);

    QTest::keyClick(Win, Qt::Key_Backspace); // removes the appended part only
    EXPECT_EQ(E.text(), QStringLiteral("seV"));
    QTest::keyClick(Win, Qt::Key_Backspace);
    EXPECT_EQ(E.text(), QStringLiteral("se"));
    EXPECT_FALSE(E.hasSelectedText());

    Type(QStringLiteral("x")); // no item begins with it
    EXPECT_EQ(E.text(), QStringLiteral("sex"));
    EXPECT_FALSE(Popup->isVisible());

    E.clear();
    QTest::keyClick(Win, Qt::Key_Down);
    EXPECT_TRUE(Popup->isVisible());
    EXPECT_EQ(Popup->model()->rowCount(), 3);
    QTest::keyClick(Win, Qt::Key_Down); // into the list: its item is shown
    QTest::keyClick(Win, Qt::Key_Return);
    EXPECT_EQ(E.text(), QStringLiteral("bob"));
    EXPECT_FALSE(Popup->isVisible());

    // Switched off: typing is only typing.
    E.clear();
    E.SetAutoComplete(false);
    Type(QStringLiteral("se"));
    EXPECT_EQ(E.text(), QStringLiteral("se"));
    QTest::keyClick(Win, Qt::Key_Down);
    EXPECT_FALSE(Popup->isVisible());
}
