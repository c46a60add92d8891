/*
 * Builds the frameless, always-on-top update dialog at a fixed size: a resource picture, a title,
 * a wait message and a progress bar starting at 0. SetUpdateProgress moves the bar, then runs
 * pending events so the window repaints while the caller keeps the thread busy.
 */
#include "update_window.h"

#include "graphics.h"
#include "progress_bar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

Tfrm_Update::Tfrm_Update(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frm_Update"));
    setWindowTitle(QStringLiteral("软件更新"));
    // No border or caption, always on top, on an orange ground.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(636, 343);
    // Without auto fill, the palette's Window colour would not paint the dialog's ground.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 219, 110));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(53, 70, 105, 105);
    Image1->setScaledContents(true);
    QPixmap picture;
    // If the resource bytes do not load as PNG, the pixmap stays null and the label shows nothing.
    picture.loadFromData(LoadResourceBytes(QStringLiteral("RES_UPDATE_PICTURE")), "PNG");
    Image1->setPixmap(picture);

    Label2 = new QLabel(QStringLiteral("软件更新"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(MappedFont(QStringLiteral("黑体"), 64));
    Label2->setGeometry(185, 60, 420, 80);

    Label1 = new QLabel(QStringLiteral("正在更新，请稍候..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(MappedFont(QStringLiteral("微软雅黑"), 16));
    Label1->setGeometry(189, 148, 420, 26);

    OstrelImgProgressbar1 = new TOstrelImgProgressbar(this);
    OstrelImgProgressbar1->setObjectName(QStringLiteral("OstrelImgProgressbar1"));
    OstrelImgProgressbar1->setGeometry(53, 250, 529, 17);
    OstrelImgProgressbar1->SetPosition(0);

    // Centres the fixed 636×343 window on the primary screen's available area; with no screen, it
    // stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tfrm_Update::SetUpdateProgress(qint64 Apec) {
    OstrelImgProgressbar1->SetPosition(int(Apec));
    QCoreApplication::processEvents();
}
