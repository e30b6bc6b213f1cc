// The Open dialog. GUI thread only.
//
// Qt's file dialog filters its list with QFileSystemModel's name filters, which match by
// regular expression; a name holding a byte that is not UTF-8 (kept in a QString as a lone
// surrogate, see LocalFiles.h) matches no expression, so such a video would never be listed
// and could not be chosen. This dialog leaves the model unfiltered and applies the chosen
// filter's patterns itself, by a plain wildcard match on the name's characters.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Whether Name matches the wildcard Pattern ('*' any run, '?' any one character), ignoring
// case as file dialogs do.
bool WildcardMatch(const QString& Pattern, const QString& Name);

// The patterns of a dialog filter such as "Video files (*.avi *.mkv)"; empty when it names
// none.
QStringList FilterPatterns(const QString& Filter);

// Shows the modal dialog "Open file" over Parent with the window's filters and returns the
// chosen file, or an empty string when cancelled.
QString ChooseFileToOpen(QWidget* Parent);
