#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <optional>

class ProgressRing;
class QLabel;

// A full-width action button in a colour of its own, filled or outlined, with an icon. While
// busy it is disabled and, when it has a busy label, shows a small spinner and that label in
// place of its icon and text.
class ActionButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Look { filled, outlined };

    ActionButton(const QString &text, const QIcon &icon, QColor colour, Look look,
                 const QString &objectName, QWidget *parent = nullptr);

    void setBusyText(const QString &text) { m_busyText = text; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The text shown: the busy label while busy, the label otherwise.
    QString shownText() const;

private:
    QString m_text;
    QIcon m_icon;
    std::optional<QString> m_busyText;
    bool m_busy = false;
    QWidget *m_busyContent;
    ProgressRing *m_ring;
    QLabel *m_busyLabel;
};
