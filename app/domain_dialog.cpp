/*
 * Lays out the domain dialog at fixed positions and turns what the seller typed into a bare domain
 * and an https flag. ShowDomainDialog fills the fields from the caller's values and runs the
 * dialog modally. Only on OK does it pass the text and the tick through ReadDomainAnswer, so
 * Cancel leaves the caller's values untouched.
 */
#include "domain_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

Tdlgdomain::Tdlgdomain(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgdomain"));
    setWindowTitle(QStringLiteral("修改网址："));
    setFixedSize(409, 167);
    auto* label = new QLabel(QStringLiteral("输入网址："), this);
    label->setGeometry(24, 28, 80, 22);
    Ed_domain = new QLineEdit(this);
    Ed_domain->setObjectName(QStringLiteral("Ed_domain"));
    Ed_domain->setGeometry(104, 26, 280, 24);
    cb_https = new QCheckBox(QStringLiteral("是否支持HTTPS"), this);
    cb_https->setObjectName(QStringLiteral("cb_https"));
    cb_https->setGeometry(104, 64, 200, 22);
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setGeometry(104, 112, 90, 30);
    btn_ok->setDefault(true);
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setGeometry(224, 112, 90, 30);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ReadDomainAnswer(const QString& Typed, bool BoxTicked, QString& Domain, bool& Https) {
    QString d = Typed.trimmed().toLower();
    Https = d.startsWith(QLatin1String("https://")) || BoxTicked;
    // Both schemes are removed wherever they occur in the text, not only at its start.
    d.remove(
        QRegularExpression(QStringLiteral("http://"), QRegularExpression::CaseInsensitiveOption));
    d.remove(
        QRegularExpression(QStringLiteral("https://"), QRegularExpression::CaseInsensitiveOption));
    Domain = d;
}

bool ShowDomainDialog(QString& Domain, bool& Https, QWidget* Parent) {
    Tdlgdomain dlg(Parent);
    // The tick shows the caller's current Https, and the edit shows the current Domain.
    dlg.Ed_domain->setText(Domain);
    dlg.cb_https->setChecked(Https);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    ReadDomainAnswer(dlg.Ed_domain->text(), dlg.cb_https->isChecked(), Domain, Https);
    return true;
}
