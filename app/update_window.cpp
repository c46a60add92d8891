#include "update_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

namespace {

// The window's picture: a white circle with an arrow pointing down.
QPixmap UpdatePicture() {
    QPixmap p(105, 105);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::white, 6));
    g.drawEllipse(QRectF(5, 5, 95, 95));
    g.drawLine(QPointF(52.5, 25), QPointF(52.5, 75));
    g.drawLine(QPointF(32, 55), QPointF(52.5, 77));
    g.drawLine(QPointF(73, 55), QPointF(52.5, 77));
    return p;
}

} // namespace

Tfrm_Update::Tfrm_Update(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frm_Update"));
    setWindowTitle(QStringLiteral("软件更新"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(636, 343);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 219, 110));
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(40, 80, 105, 105);
    Image1->setScaledContents(true);
    Image1->setPixmap(UpdatePicture());

    Label2 = new QLabel(QStringLiteral("软件更新"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont title(QStringLiteral("黑体"));
    title.setPixelSize(64);
    Label2->setFont(title);
    Label2->setStyleSheet(QStringLiteral("color: white;"));
    Label2->setGeometry(170, 80, 440, 80);

    Label1 = new QLabel(QStringLiteral("正在更新，请稍候..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont line(QStringLiteral("微软雅黑"));
    line.setPixelSize(16);
    Label1->setFont(line);
    Label1->setStyleSheet(QStringLiteral("color: white;"));
    Label1->setGeometry(172, 165, 440, 24);

    OstrelImgProgressbar1 = new QProgressBar(this);
    OstrelImgProgressbar1->setObjectName(QStringLiteral("OstrelImgProgressbar1"));
    OstrelImgProgressbar1->setRange(0, 100);
    OstrelImgProgressbar1->setValue(0);
    OstrelImgProgressbar1->setTextVisible(false);
    OstrelImgProgressbar1->setGeometry(53, 260, 529, 17);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tfrm_Update::SetUpdateProgress(qint64 Apec) {
    OstrelImgProgressbar1->setValue(int(qBound(qint64(0), Apec, qint64(100))));
    QCoreApplication::processEvents();
}
