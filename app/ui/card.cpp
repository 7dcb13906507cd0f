/*
 * Builds framed containers with a ready vertical layout, whose look is selected by the dynamic
 * property "role".
 */
#include "ui/card.h"

#include <QLabel>
#include <QVBoxLayout>

Card::Card(QWidget *parent) : QFrame(parent), m_body(new QVBoxLayout(this))
{
    setProperty("role", "card");
    m_body->setContentsMargins(20, 20, 20, 20);
    m_body->setSpacing(12);
}

Section::Section(const QString &title, QWidget *parent) : Card(parent)
{
    // Replaces the "card" role that the base constructor has just set.
    setProperty("role", "section");
    setAccessibleName(title);
    auto *heading = new QLabel(title, this);
    heading->setProperty("role", "sectionTitle");
    body()->addWidget(heading);
}
