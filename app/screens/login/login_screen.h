/*
 * Declares the login page, whose controls are built once and then refreshed from a
 * LoginScreenState that holds the input and runs the login.
 */
#pragma once

#include "settings/url_setting.h"
#include "ui/screen.h"

class ChoiceField;
class LoginScreenState;
class ProgressRing;
class QLabel;
class QPushButton;
class TextField;

// The first screen: choose the server, enter e-mail and password, log in.
class LoginScreen : public Screen
{
    Q_OBJECT

public:
    LoginScreen(UrlSetting remoteBaseUrl, QString localBaseUrl, bool useLocalServer,
                QWidget *parent = nullptr);

    LoginScreenState *state() const { return m_state; }

private:
    QWidget *buildCard(QWidget *parent);
    QWidget *buildLogo(QWidget *parent);
    void redraw();

    LoginScreenState *m_state;
    // These pointers are null until buildCard() has run, so redraw() must not be called earlier.
    ChoiceField *m_serverSelector = nullptr;
    QLabel *m_address = nullptr;
    TextField *m_email = nullptr;
    TextField *m_password = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_loginButton = nullptr;
    ProgressRing *m_ring = nullptr;
};
