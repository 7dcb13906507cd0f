/*
 * Builds the login page and keeps it in step with its state object. Typing and clicks are passed
 * to m_state, whose changed() signal leads back to redraw(), which copies the state into the
 * controls. A successful login arrives as loggedIn and replaces this screen with the invoice type
 * selection. The controls must exist before the first redraw().
 */
#include "screens/login_screen.h"

#include "screens/invoice_type_selection_screen.h"
#include "screens/login_screen_state.h"
#include "ui/assets.h"
#include "ui/card.h"
#include "ui/choice_field.h"
#include "ui/icons.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Keys shared by the selector's entries, its activated handler and redraw(); the user sees the
// French labels instead.
const QString remoteValue = QStringLiteral("remote");
const QString localValue = QStringLiteral("local");

QLabel *centredLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

LoginScreen::LoginScreen(QString remoteBaseUrl, QString localBaseUrl, bool useLocalServer,
                         QWidget *parent)
    : Screen(parent),
      m_state(new LoginScreenState(this, std::move(remoteBaseUrl), std::move(localBaseUrl),
                                   useLocalServer))
{
    setObjectName(QStringLiteral("login-screen"));
    // A QWidget subclass needs this attribute to paint a style sheet background. The #login-screen
    // selector keeps that background off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#login-screen { background: %1; }").arg(brand::deepNavy.name()));

    auto *centre = new QWidget;
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(24, 24, 24, 24);
    // The equal stretches above and below centre the card vertically when there is room to spare.
    centreLayout->addStretch(1);
    centreLayout->addWidget(buildCard(), 0, Qt::AlignHCenter);
    centreLayout->addStretch(1);

    auto *scroll = new QScrollArea(this);
    // Lets the page grow to the viewport, which gives the stretches space to share; in a small
    // window the page scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setWidget(centre);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Connected after buildCard() has created the controls that redraw() dereferences. The
    // redraw() at the end shows the initial state, including a setting problem found while the
    // state was constructed.
    connect(m_state, &LoginScreenState::changed, this, &LoginScreen::redraw);
    connect(m_state, &LoginScreenState::loggedIn, this,
            [this](const Session &session, const QString &welcome) {
                // Without a navigator there is nowhere to go, so the login result is dropped. The
                // notice is given to the navigator rather than to this screen, which is about to
                // be replaced.
                Navigator *navigator = Navigator::of(this);
                if (!navigator)
                    return;
                navigator->showNotice(welcome);
                navigator->replace(new InvoiceTypeSelectionScreen(session));
            });
    redraw();
}

// Creates the controls, stores those that redraw() updates, and connects the inputs to m_state.
// The error, address and selected server are left for redraw() to fill in.
QWidget *LoginScreen::buildCard()
{
    auto *card = new Card;
    card->setObjectName(QStringLiteral("login-card"));
    card->setFixedWidth(420);
    // Maximum makes the size hint the upper limit for the height, so the card stays as tall as its
    // content instead of filling the page.
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    card->body()->setContentsMargins(32, 32, 32, 32);
    card->body()->setSpacing(16);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 70));
    card->setGraphicsEffect(shadow);

    auto *subtitle = centredLabel(QStringLiteral("Normalisation des Factures e-MCF"),
                                  QStringLiteral("color: %1; font-size: 9pt; font-weight: 600;")
                                      .arg(brand::slate.name()),
                                  card);

    m_serverSelector = new ChoiceField(QStringLiteral("Serveur de travail"),
                                       {{remoteValue, QStringLiteral("Distant")},
                                        {localValue, QStringLiteral("Local")}},
                                       card);
    m_serverSelector->setIcon(makeIcon(IconName::server, colorScheme().onSurfaceVariant));
    m_serverSelector->comboBox()->setObjectName(QStringLiteral("server-mode-selector"));
    // A choice takes the round trip through selectServer() and changed(), so the address and error
    // are refreshed with it. A value other than localValue counts as remote.
    connect(m_serverSelector, &ChoiceField::activated, this, [this](const QString &value) {
        m_state->selectServer(value == localValue ? ServerMode::local : ServerMode::remote);
    });

    m_address = centredLabel(QString(), QStringLiteral("color: %1; font-size: 8pt;").arg(brand::grey.name()), card);
    m_address->setObjectName(QStringLiteral("server-address"));
    // Lets the user select the address with the mouse and copy it.
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_email = new TextField(QStringLiteral("Adresse e-mail"), card);
    m_email->setIcon(makeIcon(IconName::mail, colorScheme().onSurfaceVariant));
    m_email->lineEdit()->setObjectName(QStringLiteral("email-field"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The setters emit no changed(), so typing causes no redraw. Text flows one way, from field to
    // state: redraw() never writes to the two inputs and so cannot disturb the cursor.
    connect(m_email, &TextField::textChanged, m_state, &LoginScreenState::setEmail);

    m_password = new TextField(QStringLiteral("Mot de passe"), card);
    m_password->setIcon(makeIcon(IconName::lock, colorScheme().onSurfaceVariant));
    m_password->setMasked(true);
    m_password->lineEdit()->setObjectName(QStringLiteral("password-field"));
    connect(m_password, &TextField::textChanged, m_state, &LoginScreenState::setPassword);

    m_error = centredLabel(QString(),
                           QStringLiteral("background: #FEF2F2; border: 1px solid #EF4444; border-radius: 8px;"
                                          " color: #991B1B; padding: 10px;"),
                           card);
    m_error->setObjectName(QStringLiteral("login-error"));

    m_loginButton = makeButton(QStringLiteral("Se connecter"), ButtonVariant::filled,
                               QStringLiteral("login-button"), card);
    // The fixed height keeps the button from shrinking when redraw() empties its label during a
    // login.
    m_loginButton->setFixedHeight(50);
    // The disabled rule repeats the normal background, so the button keeps its colour while busy
    // and the white ring stays visible on it.
    m_loginButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border-radius: 12px; font-weight: 700; font-size: 11pt; }"
        " QPushButton:disabled { background: %1; }").arg(brand::navy.name()));
    // The ring lives in a layout inside the button, centred where the label normally is. redraw()
    // shows one or the other, never both.
    m_ring = new ProgressRing(Qt::white, 22, m_loginButton);
    auto *ringLayout = new QHBoxLayout(m_loginButton);
    ringLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    // handleLogin() is a coroutine, so the click handler hands its task to launch() instead of
    // waiting for the reply.
    connect(m_loginButton, &QPushButton::clicked, this, [this] { launch(m_state->handleLogin()); });

    QVBoxLayout *column = card->body();
    column->addWidget(buildLogo());
    column->addWidget(subtitle);
    column->addSpacing(8);
    column->addWidget(m_serverSelector);
    column->addWidget(m_address);
    column->addWidget(m_email);
    column->addWidget(m_password);
    // While hidden, the error label takes no space in the column, so the fields and the button
    // close up.
    column->addWidget(m_error);
    column->addWidget(m_loginButton);
    return card;
}

// Makes the image logo, or a text logo in its place when the image cannot be had.
QWidget *LoginScreen::buildLogo()
{
    auto *logo = new QLabel;
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("e-MCF-QORA"));
    const QString path = assetPath(QStringLiteral("assets/logo/logo_titre.webp"));
    // An empty path and a file that cannot be decoded both end in a null pixmap, so one test below
    // covers both.
    const QPixmap image = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (!image.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Scales in device pixels for a sharp image. At a ratio of 1.5 the pixmap is 90 pixels
        // high, and setting the same ratio on it makes it 60 logical pixels, matching the fixed
        // label height.
        QPixmap scaled = image.scaledToHeight(qRound(60 * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        logo->setPixmap(scaled);
        logo->setFixedHeight(60);
    } else {
        logo->setText(QStringLiteral("e-MCF-QORA"));
        logo->setStyleSheet(QStringLiteral("color: %1; font-size: 26px; font-weight: 900;")
                                .arg(brand::navy.name()));
    }
    return logo;
}

// changed() does not say what changed, so every control that depends on the state is set again.
// Calling this repeatedly is therefore harmless.
void LoginScreen::redraw()
{
    const bool loading = m_state->loading();
    m_serverSelector->setValue(m_state->serverMode() == ServerMode::local ? localValue : remoteValue);
    m_serverSelector->setEnabled(!loading);
    m_address->setText(QStringLiteral("Adresse utilisée : ") + m_state->selectedBaseUrl());
    m_address->setAccessibleName(m_address->text());
    // Visibility follows the presence of an error, not its text: an error with an empty message
    // still shows the box.
    m_error->setVisible(m_state->errorMessage().has_value());
    m_error->setText(m_state->errorMessage().value_or(QString()));
    m_error->setAccessibleName(m_error->text());
    // Disabling the button during a login is what stops a second click from starting another one.
    m_loginButton->setEnabled(!loading);
    m_loginButton->setText(loading ? QString() : QStringLiteral("Se connecter"));
    m_ring->setVisible(loading);
}
