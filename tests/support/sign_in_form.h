// The sign-in forms of the simulated shop services ("loginForm" with the
// fields "username" and "password"), filled by script as a seller fills
// them.
#pragma once

#include <QString>

// The script that answers whether the page shows the form.
inline QString SignInFormShownScript() {
    return QStringLiteral("return !!document.getElementById('loginForm');");
}

// The script that fills in User and Password, each a JavaScript literal with
// its quotes, and sends the form.
inline QString SignInFormSubmitScript(const QString& User, const QString& Password) {
    return QStringLiteral("document.getElementById('username').value = %1;"
                          "document.getElementById('password').value = %2;"
                          "document.getElementById('loginForm').submit();")
        .arg(User, Password);
}
