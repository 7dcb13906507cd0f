#pragma once

#include <QIcon>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;

// A labelled drop-down list of texts, each with a stored value. It can show no selection.
class ChoiceField : public QWidget
{
    Q_OBJECT

public:
    struct Choice
    {
        QString value;
        QString display;
    };

    ChoiceField(const QString &label, const QList<Choice> &choices, QWidget *parent = nullptr);

    std::optional<QString> value() const;
    // Selects the choice with `value`; nothing (or an unknown value) shows no selection.
    void setValue(const std::optional<QString> &value);
    void setIcon(const QIcon &icon);
    void setPlaceholderText(const QString &text);

    QComboBox *comboBox() const { return m_combo; }

signals:
    // Emitted when the user picks a choice, also the one already selected.
    void activated(const QString &value);

private:
    QLabel *m_label;
    QComboBox *m_combo;
};
