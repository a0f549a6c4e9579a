// How the picture list frame asks its user: the Yes/No questions and the
// open-file dialog. Tests put answers of their own in place, so nothing modal
// waits for a person.
#pragma once

#include <QString>
#include <string>
#include <vector>

class QWidget;

class TFileListPrompts {
public:
    virtual ~TFileListPrompts() = default;
    // A question with Yes and No; true only for Yes.
    virtual bool AskYesNo(QWidget *owner, const QString &caption, const QString &text);
    // The files chosen in a multi-selection open dialog (existing files only),
    // in the dialog's order; empty when the user cancels.
    virtual std::vector<std::string> ChooseFiles(QWidget *owner, const QString &title,
                                                 const QString &filter);
};
