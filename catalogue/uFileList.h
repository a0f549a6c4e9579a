// The frame through which the user manages the picture list: a tool bar and a
// context menu with four actions (add, remove, view, clear), the list of
// pictures in four sortable columns, an open-file dialog and three Yes/No
// questions. It works on the catalogue directly and tells its host about
// selection, viewing and removal. Every change it makes is written to the list
// file soon after; many pictures are decoded off the GUI thread, with a
// progress dialog once that takes a while; files and folders can be dropped on it.
#pragma once

#include <QFrame>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ruvotemplatelist.h"
#include "Ufilelistmodel.h"
#include "Uimageslist.h"
#include "Uworkpool.h"

class QAction;
class QMenu;
class QProgressDialog;
class QToolBar;
class QTreeView;
class TFileListPrompts;
class TCoalescingSaver;
namespace Ui {
class frmFileList;
}

using TImageListItems = TRuvoTemplateList<TImageListItem *>;

class TfrmFileList : public QFrame {
    Q_OBJECT
public:
    explicit TfrmFileList(QWidget *parent = nullptr);
    // Ends a running add without waiting for its decodes and writes the list
    // file: what was checked goes in, every other chosen picture is kept as a
    // line that the next load checks.
    ~TfrmFileList() override;

    // Rebuilds the rows from the catalogue's valid entries and its kept lines
    // (pictures whose folder is away, shown greyed) and sorts them.
    virtual void FillList();
    // The selected rows' entries, top to bottom (rows of kept lines have none);
    // the caller owns the list (never the entries).
    virtual std::unique_ptr<TImageListItems> GetSelectedImages();
    // Asks whether the entries may go; true only for Yes.
    virtual bool ConfirmRemove(TImageListItems &list);
    virtual void SortList();
    // What the host calls when it first shows the frame: the kept lines whose
    // folder is back become entries, then FillList.
    virtual void UpdateList();
    // The entry of the first selected row in display order, or none (none
    // selected, or the row of a kept line).
    virtual TImageListItem *GetSelectedImage();

    void acAddFileExecute();
    void acRemoveExecute();
    void acViewExecute();
    void acClearExecute();
    void lvViewSelectItem();
    void ActionList1Update();
    void lvViewColumnClick(int column);
    // Negative, zero or positive: by case-folded caption in column 0; in the
    // others 1 when the first row's key is greater and -1 otherwise (never
    // equal). Negated when descending.
    int lvViewCompare(const TFileListRow &item1, const TFileListRow &item2) const;
    void lvViewDblClick();

    // Called only when assigned.
    std::function<void(TImageListItem *)> OnSelectImage;  // the selection changed (entry or none)
    std::function<void(TImageListItem *)> OnViewImage;    // show this entry
    std::function<void(TImageListItem *)> OnRemoveImage;  // this entry is about to be destroyed

    // Adds the pictures among paths as one Add after another would, decoding
    // them on the work pool; the rows are refilled once at the end. Paths
    // given while an add runs are added after it.
    void AddFiles(std::vector<std::string> paths);
    bool IsAdding() const { return FAdding; }
    // Stops a running add: the pictures decoded so far go in, no further ones.
    void CancelAdd();
    // The workers an add runs on, borrowed (the program's pool); it must
    // outlive the frame. None (the default): the catalogue's (TImagesList::WorkPool).
    void SetWorkPool(TWorkPool *pool) { FWorkPool = pool; }

    int SortColumn() const { return FSortColumn; }
    bool Ascending() const { return FAscending; }
    TFileListModel &Model() { return *FModel; }
    TCoalescingSaver &ListFileSaver() { return *FSaver; }
    // Writes the list file now when a change is pending or an add runs (a
    // logout's save): the pictures of a running or waiting add are written
    // as lines the next load checks, and the add goes on.
    void FlushListFile();
    // Shown while an add has taken more than half a second; none otherwise.
    QProgressDialog *ProgressDialog() const { return FProgress.get(); }

    // Seams for tests: the questions and the dialog, and a call on a decoding
    // thread before each picture of an add (a test slows a batch there).
    void SetPrompts(std::unique_ptr<TFileListPrompts> prompts);
    void SetDecodeHook(std::function<void(size_t index)> hook) { FDecodeHook = std::move(hook); }

    // The frame's components.
    QTreeView *lvView = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QMenu *pmPopup = nullptr;
    QAction *acAddFile = nullptr;
    QAction *acRemove = nullptr;
    QAction *acView = nullptr;
    QAction *acClear = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetUpActions();
    // The first selected row in display order, or -1.
    int TopSelectedRow() const;
    // The selected rows in display order.
    std::vector<int> SelectedRows() const;
    // Asks whether the rows of these names (top to bottom) may go; true only for Yes.
    bool ConfirmRemoveNames(const std::vector<std::string> &names);
    // The positions of the rows in the order of the sort column and direction.
    std::vector<uint32_t> SortOrder(std::vector<TFileListRow> &rows);
    void ShowSortIndicator();
    // A comparison's result for the sort direction.
    int Directed(int result) const { return FAscending ? result : -result; }
    void Changed();
    void StartAdd();
    void ShowProgress();
    void FinishAdd();
    // The end of the frame: the running add's checked pictures go in, the
    // rest of it and the waiting adds are kept as unchecked lines.
    void KeepUnfinishedAdds();
    // The paths of the running add and of those waiting, in the order chosen.
    std::vector<std::string> UnfinishedPaths() const;

    std::unique_ptr<Ui::frmFileList> ui;
    TFileListModel *FModel;  // a child of the frame
    std::unique_ptr<TFileListPrompts> FPrompts;
    std::unique_ptr<TCoalescingSaver> FSaver;
    int FSortColumn = 0;
    bool FAscending = true;

    // The add in progress: paths, progress, the task and its result.
    std::deque<std::vector<std::string>> FPendingAdds;
    std::vector<std::string> FAddPaths;
    std::atomic<bool> FCancelAdd{false};
    std::atomic<size_t> FAddDone{0};
    std::optional<TImagesList::TDecodedFiles> FAddResult;
    std::function<void(size_t)> FDecodeHook;
    std::unique_ptr<QProgressDialog> FProgress;
    QTimer FProgressDelay;
    QTimer FProgressPoll;
    bool FAdding = false;
    bool FWroteUnchecked = false;  // a save wrote the running add's pictures unchecked
    TWorkPool *FWorkPool = nullptr;
    std::future<void> FAddTask;  // ready once the task no longer touches the frame
};
