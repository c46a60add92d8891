#include "update_window.h"

#include "graphics.h"
#include "progress_bar.h"

#include <QLabel>

Tfrm_Update::Tfrm_Update(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frm_Update"));
    setWindowTitle(QStringLiteral("软件更新"));
    // No border or caption, always on top, on an orange ground.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(636, 343);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 219, 110));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(53, 70, 105, 105);
    Image1->setScaledContents(true);
    QPixmap picture;
    picture.loadFromData(LoadResourceBytes(QStringLiteral("RES_UPDATE_PICTURE")), "PNG");
    Image1->setPixmap(picture);
    Label2 = new QLabel(QStringLiteral("软件更新"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(MappedFont(QStringLiteral("黑体"), 64));
    Label2->setGeometry(185, 60, 420, 80);
    lb_msg = new QLabel(QStringLiteral("正在更新，请稍候..."), this);
    lb_msg->setObjectName(QStringLiteral("lb_msg"));
    lb_msg->setFont(MappedFont(QStringLiteral("微软雅黑"), 16));
    lb_msg->setGeometry(189, 148, 420, 26);
    ProgressBar1 = new TOstrelImgProgressbar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(53, 250, 529, 17);
    ProgressBar1->SetPosition(0);
}
