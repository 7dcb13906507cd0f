#include "screens/login/login_screen.h"

#include "screens/home/invoice_type_selection_screen.h"
#include "screens/login/login_screen_state.h"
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
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString remoteValue = QStringLiteral("remote");
const QString localValue = QStringLiteral("local");

// The card's width: 420 pixels, less in a narrower window, down to this minimum.
constexpr int cardWidth = 420;
constexpr int cardMinimumWidth = 340;
// Around the card inside the scroll area.
constexpr int screenMargin = 24;
constexpr int logoHeight = 60;
// The card's shadow: black at 70/255, blurred over 32 pixels, 8 pixels down; the card's
// corners are rounded by 12 pixels (theme, role "card").
constexpr int shadowBlur = 32;
constexpr int shadowOffset = 8;
const QColor shadowColour(0, 0, 0, 70);
constexpr int cardCornerRadius = 12;
// Beyond this distance from a corner, the shade of an edge changes by less than one colour
// level along it.
constexpr int shadowCornerReach = cardCornerRadius + 48;

QLabel *centredLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

void showLogoText(QLabel *logo)
{
    logo->setText(QStringLiteral("e-MCF-QORA"));
    logo->setStyleSheet(
        QStringLiteral("color: %1; font-size: 26px; font-weight: 900;").arg(brand::navy.name()));
}

// The logo, read from its file when it is first painted: decoding and scaling the picture
// is the longest step of building the screen, and the window can open before it.
class Logo : public QLabel
{
public:
    Logo(QString path, QWidget *parent) : QLabel(parent), m_path(std::move(path))
    {
        setFixedHeight(logoHeight);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_path.isEmpty())
            load(std::exchange(m_path, QString()));
        QLabel::paintEvent(event);
    }

private:
    void load(const QString &path)
    {
        QImageReader reader(path, "webp");
        QImage image = reader.read();
        if (image.isNull()) {
            setMinimumHeight(0);
            setMaximumHeight(QWIDGETSIZE_MAX);
            showLogoText(this);
            return;
        }
        // Converted in place to the format the smooth scaling works in, rather than copied by it.
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const qreal ratio = devicePixelRatioF();
        QPixmap scaled = QPixmap::fromImage(
            image.scaledToHeight(qRound(logoHeight * ratio), Qt::SmoothTransformation));
        scaled.setDevicePixelRatio(ratio);
        setPixmap(scaled);
    }

    QString m_path;
};

// The card's drop shadow, painted under the card by the area that holds it, from a small
// picture blurred once and cut in nine parts. (A QGraphicsDropShadowEffect renders the whole
// card into a picture and blurs it again on every repaint of anything inside the card, down
// to each blink of the text cursor.)
class CardShadow
{
public:
    void paint(QPainter &painter, const QRect &card, qreal ratio)
    {
        if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio)
            m_picture = makePicture(ratio);
        const QRect target = card.translated(0, shadowOffset)
                                 .adjusted(-shadowBlur, -shadowBlur, shadowBlur, shadowBlur);
        // Corner parts as far as the edges' shade still changes along them; the middle row
        // and column are stretched.
        const int cornerX = std::min(shadowBlur + shadowCornerReach, target.width() / 2);
        const int cornerY = std::min(shadowBlur + shadowCornerReach, target.height() / 2);
        const int side = int(m_picture.deviceIndependentSize().width());
        const int xs[] = {0, cornerX, side - cornerX, side};
        const int ys[] = {0, cornerY, side - cornerY, side};
        const int xt[] = {target.left(), target.left() + cornerX, target.right() + 1 - cornerX,
                          target.right() + 1};
        const int yt[] = {target.top(), target.top() + cornerY, target.bottom() + 1 - cornerY,
                          target.bottom() + 1};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (row == 1 && column == 1)
                    continue; // under the card
                const QRect to(QPoint(xt[column], yt[row]),
                               QPoint(xt[column + 1] - 1, yt[row + 1] - 1));
                const QRectF from(QPointF(xs[column] * ratio, ys[row] * ratio),
                                  QPointF(xs[column + 1] * ratio, ys[row + 1] * ratio));
                if (!to.isEmpty() && !from.isEmpty())
                    painter.drawImage(to, m_picture, from);
            }
        }
    }

private:
    // `picture` blurred over `radius` pixels by the blur of QGraphicsDropShadowEffect, drawn once
    // through a scene of one item.
    static QImage blur(const QImage &picture, qreal radius)
    {
        QGraphicsScene scene;
        auto *item = new QGraphicsPixmapItem(QPixmap::fromImage(picture));
        auto *effect = new QGraphicsBlurEffect;
        effect->setBlurRadius(radius);
        effect->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
        item->setGraphicsEffect(effect);
        scene.addItem(item);
        QImage blurred(picture.size(), QImage::Format_ARGB32_Premultiplied);
        blurred.fill(Qt::transparent);
        QPainter painter(&blurred);
        scene.render(&painter, QRectF(blurred.rect()), QRectF(picture.rect()));
        return blurred;
    }

    // The shadow of a square card just large enough for its corners, with the blur's margin
    // around it, made as QGraphicsDropShadowEffect makes it: the silhouette blurred in device
    // pixels, then coloured.
    static QImage makePicture(qreal ratio)
    {
        const int card = 2 * shadowCornerReach + 1;
        const int side = card + 2 * shadowBlur;
        QImage picture(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(ratio, ratio);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawRoundedRect(QRectF(shadowBlur, shadowBlur, card, card), cardCornerRadius,
                                    cardCornerRadius);
        }
        QImage blurred = blur(picture, shadowBlur);
        {
            QPainter painter(&blurred);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(blurred.rect(), shadowColour);
        }
        blurred.setDevicePixelRatio(ratio);
        return blurred;
    }

    QImage m_picture;
};

// The card asks for its full width; centred in the area, it gets that or the area's width.
class LoginCard : public Card
{
public:
    using Card::Card;
    QSize sizeHint() const override { return {cardWidth, Card::sizeHint().height()}; }
};

// The scroll area's content: the card centred, with its shadow painted under it.
class CardArea : public QWidget
{
public:
    using QWidget::QWidget;

    // `card` is a child of the area already.
    void setCard(QWidget *card)
    {
        m_card = card;
        // Centred by stretches in a row of its own rather than by an alignment: the column then
        // asks the card's height for the card's own width, and the card may grow past its size
        // hint, so that a long error that wraps on several lines makes it taller, never cut.
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(card);
        row->addStretch(1);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(screenMargin, screenMargin, screenMargin, screenMargin);
        layout->addStretch(1);
        layout->addLayout(row);
        layout->addStretch(1);
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_card && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            update();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_card || !m_card->isVisible())
            return;
        QPainter painter(this);
        m_shadow.paint(painter, m_card->geometry(), devicePixelRatioF());
    }

private:
    QWidget *m_card = nullptr;
    CardShadow m_shadow;
};

} // namespace

LoginScreen::LoginScreen(UrlSetting remoteBaseUrl, QString localBaseUrl, bool useLocalServer,
                         QWidget *parent)
    : Screen(parent), m_state(new LoginScreenState(this, std::move(remoteBaseUrl),
                                                   std::move(localBaseUrl), useLocalServer))
{
    setObjectName(QStringLiteral("login-screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#login-screen { background: %1; }").arg(brand::deepNavy.name()));

    // The card follows the window's width down to its minimum, which the screen keeps: the
    // content never scrolls sideways.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("login-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Widgets are made inside the parents they stay in: moving a styled tree into another
    // parent would make Qt style all of it again.
    auto *area = new CardArea(scroll->viewport());
    area->setCard(buildCard(area));
    scroll->setWidget(area);
    setMinimumWidth(cardMinimumWidth + 2 * screenMargin
                    + scroll->verticalScrollBar()->sizeHint().width());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(m_state, &LoginScreenState::changed, this, &LoginScreen::redraw);
    connect(m_state, &LoginScreenState::loggedIn, this,
            [this](const Session &session, const QString &welcome) {
                Navigator *navigator = Navigator::of(this);
                if (!navigator)
                    return;
                navigator->showNotice(welcome);
                navigator->replace(new InvoiceTypeSelectionScreen(session));
            });
    redraw();
}

QWidget *LoginScreen::buildCard(QWidget *parent)
{
    auto *card = new LoginCard(parent);
    card->setObjectName(QStringLiteral("login-card"));
    card->setMinimumWidth(cardMinimumWidth);
    card->setMaximumWidth(cardWidth);
    card->body()->setContentsMargins(32, 32, 32, 32);
    card->body()->setSpacing(16);

    auto *subtitle = centredLabel(
        QStringLiteral("Normalisation des Factures e-MCF"),
        QStringLiteral("color: %1; font-size: 9pt; font-weight: 600;").arg(brand::slate.name()),
        card);

    m_serverSelector = new ChoiceField(
        QStringLiteral("Serveur de travail"),
        {{remoteValue, QStringLiteral("Distant")}, {localValue, QStringLiteral("Local")}}, card);
    m_serverSelector->setIcon(makeIcon(IconName::server, colorScheme().onSurfaceVariant));
    m_serverSelector->comboBox()->setObjectName(QStringLiteral("server-mode-selector"));
    connect(m_serverSelector, &ChoiceField::activated, this, [this](const QString &value) {
        m_state->selectServer(value == localValue ? ServerMode::local : ServerMode::remote);
    });

    m_address = centredLabel(
        QString(), QStringLiteral("color: %1; font-size: 8pt;").arg(brand::grey.name()), card);
    m_address->setObjectName(QStringLiteral("server-address"));
    // Addresses and errors may come from settings files: shown as typed, never as markup.
    m_address->setTextFormat(Qt::PlainText);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_email = new TextField(QStringLiteral("Adresse e-mail"), card);
    m_email->setIcon(makeIcon(IconName::mail, colorScheme().onSurfaceVariant));
    m_email->lineEdit()->setObjectName(QStringLiteral("email-field"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(m_email, &TextField::textChanged, m_state, &LoginScreenState::setEmail);

    m_password = new TextField(QStringLiteral("Mot de passe"), card);
    m_password->setIcon(makeIcon(IconName::lock, colorScheme().onSurfaceVariant));
    m_password->setMasked(true);
    m_password->lineEdit()->setObjectName(QStringLiteral("password-field"));
    connect(m_password, &TextField::textChanged, m_state, &LoginScreenState::setPassword);

    m_error = centredLabel(
        QString(),
        QStringLiteral("background: #FEF2F2; border: 1px solid #EF4444; border-radius: 8px;"
                       " color: #991B1B; padding: 10px;"),
        card);
    m_error->setObjectName(QStringLiteral("login-error"));
    m_error->setTextFormat(Qt::PlainText);

    m_loginButton = makeButton(QStringLiteral("Se connecter"), ButtonVariant::filled,
                               QStringLiteral("login-button"), card);
    m_loginButton->setFixedHeight(50);
    m_loginButton->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border-radius: 12px; font-weight: 700; font-size: 11pt; }"
            " QPushButton:disabled { background: %1; }")
            .arg(brand::navy.name()));
    m_ring = new ProgressRing(Qt::white, 22, m_loginButton);
    auto *ringLayout = new QHBoxLayout(m_loginButton);
    ringLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    connect(m_loginButton, &QPushButton::clicked, this, [this] { launch(m_state->handleLogin()); });

    QVBoxLayout *column = card->body();
    column->addWidget(buildLogo(card));
    column->addWidget(subtitle);
    column->addSpacing(8);
    column->addWidget(m_serverSelector);
    column->addWidget(m_address);
    column->addWidget(m_email);
    column->addWidget(m_password);
    column->addWidget(m_error);
    column->addWidget(m_loginButton);
    return card;
}

QWidget *LoginScreen::buildLogo(QWidget *parent)
{
    const QString path = assetPath(QStringLiteral("assets/logo/logo_titre.webp"));
    const bool found = !path.isEmpty() && QFileInfo::exists(path);
    auto *logo = found ? new Logo(path, parent) : new QLabel(parent);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("e-MCF-QORA"));
    if (!found)
        showLogoText(logo);
    return logo;
}

void LoginScreen::redraw()
{
    const bool loading = m_state->loading();
    m_serverSelector->setValue(m_state->serverMode() == ServerMode::local ? localValue
                                                                          : remoteValue);
    m_serverSelector->setEnabled(!loading);
    const QString baseUrl = m_state->selectedBaseUrl();
    m_address->setVisible(!baseUrl.isEmpty());
    m_address->setText(QStringLiteral("Adresse utilisée : ") + baseUrl);
    m_address->setAccessibleName(m_address->text());
    m_error->setVisible(m_state->errorMessage().has_value());
    m_error->setText(m_state->errorMessage().value_or(QString()));
    m_error->setAccessibleName(m_error->text());
    m_loginButton->setEnabled(!loading);
    m_loginButton->setText(loading ? QString() : QStringLiteral("Se connecter"));
    m_ring->setVisible(loading);
}
