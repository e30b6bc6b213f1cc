#include "OpenDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {

const char* const OpenFilters =
    "Video files (*.avi *.mkv *.mov *.mxf *.mp4);;Statistic files (*.csv);;All (*.*)";

// Hides the files that match none of the chosen filter's patterns; folders stay listed.
class NameFilterProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetPatterns(const QStringList& Chosen)
    {
        Patterns = Chosen;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int Row, const QModelIndex& Parent) const override
    {
        const auto* Model = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!Model || Patterns.isEmpty())
            return true;
        const QModelIndex Index = Model->index(Row, 0, Parent);
        if (Model->isDir(Index))
            return true;
        const QString Name = Model->fileName(Index);
        for (const QString& Pattern : Patterns)
            if (WildcardMatch(Pattern, Name))
                return true;
        return false;
    }

private:
    QStringList Patterns;
};

}  // namespace

bool WildcardMatch(const QString& Pattern, const QString& Name)
{
    // Greedy match with one backtrack point: the last '*' seen and where it started.
    int P = 0, N = 0, Star = -1, StarName = 0;
    while (N < Name.size()) {
        if (P < Pattern.size() && Pattern[P] == QLatin1Char('*')) {
            Star = P++;
            StarName = N;
        } else if (P < Pattern.size() && (Pattern[P] == QLatin1Char('?') ||
                                          Pattern[P].toCaseFolded() == Name[N].toCaseFolded())) {
            ++P;
            ++N;
        } else if (Star >= 0) {
            P = Star + 1;
            N = ++StarName;
        } else {
            return false;
        }
    }
    while (P < Pattern.size() && Pattern[P] == QLatin1Char('*'))
        ++P;
    return P == Pattern.size();
}

QStringList FilterPatterns(const QString& Filter)
{
    const int Open = Filter.lastIndexOf(QLatin1Char('('));
    const int Close = Filter.lastIndexOf(QLatin1Char(')'));
    const QString Inside =
        Open >= 0 && Close > Open ? Filter.mid(Open + 1, Close - Open - 1) : Filter;
    return Inside.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString ChooseFileToOpen(QWidget* Parent)
{
    QFileDialog Dialog(Parent, QStringLiteral("Open file"), QString(), QLatin1String(OpenFilters));
    // Qt's own dialog, whose model this code can reach; a platform's dialog would filter
    // the names out of sight.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    auto* Proxy = new NameFilterProxy(&Dialog);
    Dialog.setProxyModel(Proxy);
    auto* Model = qobject_cast<QFileSystemModel*>(Proxy->sourceModel());
    // The dialog hands each chosen filter to its model; once it has, take the patterns over
    // and clear the model's own filter again (queued, so as to run after the dialog's
    // handling of the change, whether the user or the code chose the filter).
    const auto Apply = [&Dialog, Proxy, Model] {
        if (Model)
            Model->setNameFilters({});
        Proxy->SetPatterns(FilterPatterns(Dialog.selectedNameFilter()));
    };
    if (auto* Types = Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        QObject::connect(Types, QOverload<int>::of(&QComboBox::currentIndexChanged), Proxy, Apply,
                         Qt::QueuedConnection);
    Apply();
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return QString();
    return Dialog.selectedFiles().first();
}
