#pragma once

#include "print/qr_modules.h"

#include <QString>
#include <QWidget>

// The QR code of a text (see encodeQrModules) as black square modules on white in a 220 × 220
// square with a white margin of 10 on each side; a text too long for any version leaves the square
// white.
class QrCodeView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int side = 220;
    static constexpr int margin = 10;

    explicit QrCodeView(const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // Modules per side, 0 when the text did not fit.
    int moduleCount() const { return m_code.count; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QrModules m_code;
};
