#include "ui/choice_field.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

ChoiceField::ChoiceField(const QString &label, const QList<Choice> &choices, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_combo(new QComboBox(this))
{
    m_label->setProperty("role", "fieldLabel");
    m_label->setBuddy(m_combo);
    m_combo->setAccessibleName(label);
    for (const Choice &choice : choices)
        m_combo->addItem(choice.display, choice.value);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);

    connect(m_combo, &QComboBox::activated, this,
            [this](int index) { emit activated(m_combo->itemData(index).toString()); });
}

std::optional<QString> ChoiceField::value() const
{
    if (m_combo->currentIndex() < 0)
        return std::nullopt;
    return m_combo->currentData().toString();
}

void ChoiceField::setValue(const std::optional<QString> &value)
{
    m_combo->setCurrentIndex(value ? m_combo->findData(*value) : -1);
}

void ChoiceField::setIcon(const QIcon &icon)
{
    for (int i = 0; i < m_combo->count(); ++i)
        m_combo->setItemIcon(i, icon);
}

void ChoiceField::setPlaceholderText(const QString &text) { m_combo->setPlaceholderText(text); }
