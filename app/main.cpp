// dravik: the main window, then the update window (hidden), then the
// message loop.
#include "Porvane.main.h"
#include "appcom.updatefrm.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    auto form = std::make_unique<TForm1>();
    Tfrm_Update update(form.get());
    update.hide();
    form->show();
    const int rc = app.exec();
    form.reset(); // saves Appset.ini
    return rc;
}
