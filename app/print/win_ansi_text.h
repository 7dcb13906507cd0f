#pragma once

#include <QByteArray>
#include <QStringView>

// The bytes of `text` in the Windows-1252 code page (WinAnsiEncoding), the encoding of the
// standard PDF fonts. A character that the code page lacks becomes "?", one per character
// (a pair of surrogates included); control characters become "?" too, except the tab, which
// becomes a space. Never fails.
QByteArray toWinAnsi(QStringView text);
