/*
 * Declares a fixed-size busy indicator that needs no start or stop call: showing and hiding it
 * drives its timer.
 */
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A small spinning ring that says "busy".
class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressRing(QColor colour, int diameter = 20, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    QTimer m_timer;
    // In degrees, kept below 360.
    int m_angle = 0;
};
