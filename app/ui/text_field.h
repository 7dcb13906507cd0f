#pragma once

#include <QIcon>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

// A labelled one-line text input: optional leading icon, masked mode, maximum length with a
// counter, a helper line and an error line (the error replaces the helper while shown).
class TextField : public QWidget
{
    Q_OBJECT

public:
    explicit TextField(const QString &label, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    // A decorative icon at the start of the field; it is no control of its own, so screen
    // readers see the field alone.
    void setIcon(const QIcon &icon);
    void setMasked(bool masked);
    void setMaxLength(int maxLength); // also shows the "n/max" counter
    void setHelperText(const QString &text);
    void setErrorText(const std::optional<QString> &text);
    std::optional<QString> errorText() const;
    void setPlaceholderText(const QString &text);

    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void textChanged(const QString &text);

private:
    void refreshFooter();

    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_helper;
    QLabel *m_error;
    QLabel *m_counter;
    QString m_helperText;
    std::optional<QString> m_errorText;
};
