#pragma once

#include <QScrollArea>
#include <QTimer>

// A scrolling column that asks for a refresh when it is pulled down past its top: two notches of
// a mouse wheel, or a touch-pad gesture long enough. While it is pulled, a white disc comes down
// at the top of the column with a ring that fills up until the pull is far enough. The column
// can be pulled even when its content is shorter than it. A control of the column that gets the
// keyboard focus is scrolled into view.
class PullRefreshArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit PullRefreshArea(QWidget *parent = nullptr);

    // How far the column is pulled down past its top (0 when it is not), as a part of the pull
    // that asks for a refresh.
    qreal pullProgress() const;

signals:
    // The column was pulled down past its top far enough.
    void refreshRequested();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pull(int distance);
    void endPull();

    QWidget *m_indicator;
    int m_pulled = 0;
    int m_pullNeeded = 1;
    QTimer m_pullEnd;
};
