#pragma once

#include "model/session.h"
#include "ui/icons.h"
#include "ui/screen.h"

#include <QCoroTask>

class QPushButton;

// The home screen: the company of the session, the four kinds of invoice, the history, the
// client directory and the logout.
class InvoiceTypeSelectionScreen : public Screen
{
    Q_OBJECT

public:
    explicit InvoiceTypeSelectionScreen(Session session, QWidget *parent = nullptr);

    const Session &session() const { return m_session; }

private:
    struct InvoiceTypeCard
    {
        QString code;
        QString title;
        QString description;
        IconName icon;
    };

    QWidget *buildCompanyPanel();
    QWidget *buildInvoiceTypeCard(const InvoiceTypeCard &card);
    QWidget *buildContent();
    void openInvoiceForm(const QString &code);
    void openHistory();
    void openClients();
    QCoro::Task<> confirmLogout();

    const Session m_session;
};
