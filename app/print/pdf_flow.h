#pragma once

#include "print/pdf_element.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Content that flows from page to page: blocks, each kept whole on one page, and vertical
// spaces between them. A block that does not fit in what is left of a page starts the next
// one; a space that does not fit, or that would open a page, is dropped.
class PdfFlow
{
public:
    // `name` says what the block is, in French, for the failure of a block taller than a page
    // ("l’en-tête", ...).
    void addBlock(PdfElementPtr block, QString name);
    void addSpace(double height);

    // Lays the content out on A4 pages and gives the PDF document. Throws PrintFailure when a
    // block is taller than a page, or when the PDF writer fails.
    QByteArray render() const;

private:
    struct Item
    {
        PdfElementPtr block; // null for a space
        double space = 0;
        QString name;
    };

    std::vector<Item> m_items;
};
