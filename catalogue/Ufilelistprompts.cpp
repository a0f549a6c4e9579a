#include "Ufilelistprompts.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

bool TFileListPrompts::AskYesNo(QWidget *owner, const QString &caption, const QString &text) {
    // Yes is the default, as in the Yes/No box of Windows: Return answers Yes.
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

std::vector<std::string> TFileListPrompts::ChooseFiles(QWidget *owner, const QString &title,
                                                       const QString &filter) {
    QFileDialog dialog(owner, title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);  // the paths and files must exist
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.selectNameFilter(filter.section(";;", 0, 0));
    std::vector<std::string> files;
    if (dialog.exec() != QDialog::Accepted) return files;
    for (const QString &file : dialog.selectedFiles()) files.push_back(QFile::encodeName(file).toStdString());
    return files;
}
