// The domain dialog: the seller types the gift site's address and whether it
// is reached over https.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class Tdlgdomain : public QDialog {
    Q_OBJECT

  public:
    explicit Tdlgdomain(QWidget* Parent = nullptr);

    QLineEdit* Ed_domain;
    QCheckBox* cb_https;
    QPushButton* btn_ok;
    QPushButton* btn_cancel;
};

// What OK makes of the typed text: trimmed, lower case, https when the text
// begins with "https://" or the box is ticked, every scheme removed.
void ReadDomainAnswer(const QString& Typed, bool BoxTicked, QString& Domain, bool& Https);

// Shows the dialog modally; on OK rewrites Domain and Https and returns true.
bool ShowDomainDialog(QString& Domain, bool& Https, QWidget* Parent = nullptr);
