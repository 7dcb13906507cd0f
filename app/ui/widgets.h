#pragma once

#include <QIcon>
#include <QString>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;
class QWidget;

// Sets a property that the style sheet selects on, and restyles the widget.
void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);

enum class ButtonVariant { filled, outlined, text };

// A push button of the theme; its accessible name is its text.
QPushButton *makeButton(const QString &text, ButtonVariant variant, const QString &objectName,
                        QWidget *parent = nullptr);

// An icon-only button; its tooltip is also its accessible name.
QToolButton *makeIconButton(const QIcon &icon, const QString &tooltip, const QString &objectName,
                            QWidget *parent = nullptr);

// A page that holds `content` in its centre, one above the other. Texts (labels) take the whole
// width, so that a long message wraps instead of being cut, and centre their own lines; other
// widgets are centred.
QWidget *centredPage(std::initializer_list<QWidget *> content);

// The page a screen shows when its content could not be loaded: the message (named
// `messageObjectName`) centred in the error colour and selectable, and under it "Réessayer"
// ("retry-button") with a refresh icon.
struct RetryPage
{
    QWidget *page;
    QLabel *message;
    QPushButton *retry;
};
RetryPage makeRetryPage(const QString &messageObjectName);

// The red box in which a screen shows why its own action failed; hidden until it has a text
// (see showErrorBox).
QLabel *makeErrorBox(const QString &objectName, QWidget *parent = nullptr);
// Shows `text` in the error box, or hides the box when there is none.
void showErrorBox(QLabel *box, const std::optional<QString> &text);

// Sets up a list of painted cards: one row selected at a time, nothing edited, scrolled by
// pixels, no horizontal bar and no frame, rows hovered, on the screen's own background.
void setUpCardList(QListView *list);
