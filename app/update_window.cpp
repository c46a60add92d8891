#include "update_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

Tfrm_Update::Tfrm_Update(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frm_Update"));
    setWindowTitle(QStringLiteral("软件更新"));
    setFixedSize(400, 120);
    auto* layout = new QVBoxLayout(this);
    lb_msg = new QLabel(this);
    lb_msg->setObjectName(QStringLiteral("lb_msg"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    layout->addWidget(lb_msg);
    layout->addWidget(ProgressBar1);
}
