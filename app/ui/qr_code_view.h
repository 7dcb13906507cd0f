#pragma once

#include <QString>
#include <QWidget>
#include <vector>

// A QR code (ISO/IEC 18004) of a text: byte mode on its UTF-8 bytes, error correction level L,
// the smallest version that holds it, the mask chosen by the standard's penalty rule. Black
// square modules on white in a 220 × 220 square with a white margin of 10 on each side; a text
// too long for any version leaves the square white.
class QrCodeView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int side = 220;
    static constexpr int margin = 10;

    explicit QrCodeView(const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // Modules per side, 0 when the text did not fit.
    int moduleCount() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_size = 0;
    std::vector<bool> m_modules; // row by row, true for a dark module
};
