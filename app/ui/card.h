#pragma once

#include <QFrame>

class QVBoxLayout;

// A white rounded card; content goes in `body()`.
class Card : public QFrame
{
    Q_OBJECT

public:
    explicit Card(QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }

private:
    QVBoxLayout *m_body;
};

// A card with a title line above its content.
class Section : public Card
{
    Q_OBJECT

public:
    explicit Section(const QString &title, QWidget *parent = nullptr);
};
