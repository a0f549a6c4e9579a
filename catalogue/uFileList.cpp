#include "uFileList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QProgressDialog>
#include <QStringList>
#include <QStyleOptionHeader>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "Ucasefold.h"
#include "Ucoalescingsaver.h"
#include "Uembeddedpixels.h"
#include "Ufactory.h"
#include "Ufileio.h"
#include "Ufilelistprompts.h"
#include "Ufilesystem.h"
#include "Uimagefactory.h"
#include "Umergesort.h"
#include "Uthreadpriority.h"
#include "ui_uFileList.h"

extern const TEmbeddedPixels kActionPixels[];

namespace {

// The open dialog's filter: every extension a picture class is made for, so a
// decoder's rows appear as they are added.
QString ImageFilesFilter() {
    QStringList patterns;
    for (const std::string &extension : GraphicExtensions()) patterns << "*" + QString::fromStdString(extension);
    return QStringLiteral("Image Files (%1);;All Files (*)").arg(patterns.join(' '));
}

// The shipped pictures, 24 px normal, hot and disabled for the tool bar, 16 px for
// the menu. They are compiled in, and the icon theme is not asked: looking an
// icon up there reads the theme's index files and decodes pictures at each start.
QIcon ActionIcon(const std::string &name) {
    const auto pixmap = [&](const char *variant) {
        return QPixmap::fromImage(EmbeddedImage(kActionPixels, name + variant));
    };
    QIcon icon;
    icon.addPixmap(pixmap("-24"), QIcon::Normal);
    icon.addPixmap(pixmap("-24-hot"), QIcon::Active);
    icon.addPixmap(pixmap("-24-disabled"), QIcon::Disabled);
    icon.addPixmap(pixmap("-16"), QIcon::Normal);
    return icon;
}

// Sorts (key, row) pairs by key, stably, a byte of the key at a time: far
// fewer passes over the rows than comparisons of them.
void RadixSort(std::vector<std::pair<uint32_t, uint32_t>> &items) {
    std::vector<std::pair<uint32_t, uint32_t>> sorted(items.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<size_t, 257> start{};
        for (const auto &item : items) ++start[((item.first >> shift) & 0xFF) + 1];
        if (std::find(start.begin(), start.end(), items.size()) != start.end()) continue;  // one value
        for (size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
        for (const auto &item : items) sorted[start[(item.first >> shift) & 0xFF]++] = item;
        items.swap(sorted);
    }
}

// The bytes of a local file's URL as the file system has them (a name that is
// not UTF-8 comes percent-encoded byte by byte).
std::string LocalPath(const QUrl &url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

// The files directly inside a folder, in name order: no subfolders, and no
// hidden files (names starting with a dot), as a file manager shows the folder.
std::vector<std::string> FilesInFolder(const std::string &folder) {
    std::vector<std::string> names;
    if (!ListFolder(folder, names)) return {};
    std::sort(names.begin(), names.end());
    // A URL's path separates with "/" on every system.
    const std::string base = folder.back() == '/' ? folder : folder + '/';
    std::vector<std::string> files;
    for (const std::string &name : names) {
        if (name.empty() || name[0] == '.') continue;
        std::string path = base + name;
        if (FileKindOf(path) == TFileKind::Regular) files.push_back(std::move(path));
    }
    return files;
}

// The files a drop names: files as they are, folders by the files directly
// inside them in name order.
std::vector<std::string> DroppedFiles(const QMimeData *data) {
    std::vector<std::string> paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile()) continue;
        std::string path = LocalPath(url);
        if (FileKindOf(path) == TFileKind::Directory) {
            for (std::string &file : FilesInFolder(path)) paths.push_back(std::move(file));
        } else {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

bool HasLocalFiles(const QMimeData *data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

TImagesList *Catalogue() { return GetFactory()->GetImagesList(); }

// The Type column of a picture whose folder is away: a word that fits it.
const char *const kNotReachable = "away";

// The whole of text as a number, or none.
template <class TNumber>
std::optional<TNumber> Number(std::string_view text) {
    TNumber value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The row of a line kept while its picture's folder is away: its name, "away"
// for its type, and the picture's and the file's size when the line stores
// them (path, TAB, width x height, TAB, bytes).
TFileListRow KeptLineRow(const std::string &line) {
    const std::string_view text(line);
    const size_t tab = text.find('\t');
    const std::string_view path = text.substr(0, tab);
    TFileListRow row{nullptr, ExtractFileName(path), kNotReachable, {}, {}, {}, TypeCompactKey(kNotReachable),
                     UINT64_MAX, 0, line};
    if (tab == std::string_view::npos) return row;
    std::string_view rest = text.substr(tab + 1);
    const std::string_view dimension = rest.substr(0, rest.find('\t'));
    rest = rest.size() > dimension.size() ? rest.substr(dimension.size() + 1) : std::string_view();
    const size_t x = dimension.find('x');
    if (x != std::string_view::npos) {
        const auto width = Number<int32_t>(dimension.substr(0, x)), height = Number<int32_t>(dimension.substr(x + 1));
        if (width && height) {
            row.dimension = std::to_string(*width) + "x" + std::to_string(*height);
            row.dimensionKey = TImageListItem(path, *width, *height, 0).GetCompactKey(soDimension);
        }
    }
    if (const auto bytes = Number<int64_t>(rest.substr(0, rest.find('\t')))) {
        // Kept as an entry keeps it: the low 32 bits.
        row.fileSize = int32_t(uint32_t(uint64_t(*bytes) & 0xffffffffu));
        row.sizeKb = std::to_string(row.fileSize / 1024);
    }
    return row;
}

// The width at which a column's caption fits beside the sort arrow, as the
// style lays the two out.
int CaptionWidth(const QHeaderView *header, int section) {
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.rect = QRect(0, 0, header->sectionSize(section), header->sizeHint().height());
    option.text = header->model()->headerData(section, Qt::Horizontal).toString();
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    return header->fontMetrics().horizontalAdvance(option.text) + option.rect.width() - label.width();
}

}  // namespace

TfrmFileList::TfrmFileList(QWidget *parent)
    : QFrame(parent),
      ui(std::make_unique<Ui::frmFileList>()),
      FModel(new TFileListModel(this)),
      FPrompts(std::make_unique<TFileListPrompts>()),
      FSaver(std::make_unique<TCoalescingSaver>([] { return HasFactory() && GetFactory()->SaveImagesList(); })) {
    ui->setupUi(this);
    lvView = ui->lvView;
    ToolBar1 = ui->ToolBar1;
    pmPopup = ui->pmPopup;
    acAddFile = ui->acAddFile;
    acRemove = ui->acRemove;
    acView = ui->acView;
    acClear = ui->acClear;

    lvView->setModel(FModel);
    QHeaderView *header = lvView->header();
    header->resizeSection(0, 100);
    header->resizeSection(2, 70);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    // A column is at least as wide as its caption with the sort arrow beside it
    // ("Size, kb" needs a few pixels more than its 50).
    for (int section = 0; section < header->count(); ++section)
        header->resizeSection(section, std::max(header->sectionSize(section), CaptionWidth(header, section)));
    connect(header, &QHeaderView::sectionClicked, this, &TfrmFileList::lvViewColumnClick);
    connect(lvView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmFileList::lvViewSelectItem);
    connect(lvView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmPopup->popup(lvView->viewport()->mapToGlobal(at)); });
    // A double click on empty space first clears the selection, so only rows are viewed.
    connect(lvView, &QAbstractItemView::doubleClicked, this, &TfrmFileList::lvViewDblClick);
    lvView->viewport()->installEventFilter(this);
    lvView->viewport()->setAcceptDrops(true);
    SetUpActions();

    FProgressDelay.setSingleShot(true);
    FProgressDelay.setInterval(500);
    connect(&FProgressDelay, &QTimer::timeout, this, &TfrmFileList::ShowProgress);
    FProgressPoll.setInterval(50);
    connect(&FProgressPoll, &QTimer::timeout, this, [this] {
        if (FProgress) FProgress->setValue(int(FAddDone.load()));
    });
    ActionList1Update();
}

TfrmFileList::~TfrmFileList() {
    // The end waits only for the decodes under way, not for the rest.
    FCancelAdd = true;
    if (FAddTask.valid()) FAddTask.wait();
    KeepUnfinishedAdds();
    FSaver->Flush();
}

std::vector<std::string> TfrmFileList::UnfinishedPaths() const {
    std::vector<std::string> paths;
    if (FAdding) paths = FAddPaths;
    for (const std::vector<std::string> &pending : FPendingAdds) paths.insert(paths.end(), pending.begin(), pending.end());
    return paths;
}

void TfrmFileList::KeepUnfinishedAdds() {
    if (!HasFactory()) return;
    std::vector<std::string> unchecked;
    bool changed = false;
    if (FAdding && FAddResult) {
        // The task has stopped: what it checked is known, the rest is not.
        const std::vector<char> &checked = FAddResult->checked;
        for (size_t i = 0; i < FAddPaths.size(); ++i)
            if (checked.size() != FAddPaths.size() || !checked[i]) unchecked.push_back(FAddPaths[i]);
        for (TImageListItem *entry : Catalogue()->AddDecoded(std::move(*FAddResult)))
            changed = changed || entry != nullptr;
    }
    for (const std::vector<std::string> &pending : FPendingAdds) unchecked.insert(unchecked.end(), pending.begin(), pending.end());
    FAdding = false;
    FAddResult.reset();
    FAddPaths.clear();
    FPendingAdds.clear();
    if (!unchecked.empty()) {
        Catalogue()->KeepUnchecked(unchecked);
        changed = true;
    }
    if (changed) Changed();
}

void TfrmFileList::FlushListFile() {
    const std::vector<std::string> unchecked = UnfinishedPaths();
    if (unchecked.empty() || !HasFactory()) {
        FSaver->Flush();
        return;
    }
    // Kept for this one write only: the add lists them itself once it is done.
    Catalogue()->KeepUnchecked(unchecked);
    FSaver->Changed();
    FSaver->Flush();
    Catalogue()->ForgetUnchecked(unchecked);
    FWroteUnchecked = true;
}

void TfrmFileList::SetUpActions() {
    acAddFile->setIcon(ActionIcon("add"));
    acRemove->setIcon(ActionIcon("remove"));
    acView->setIcon(ActionIcon("view"));
    acClear->setIcon(ActionIcon("clear"));
    acAddFile->setShortcut(QKeySequence(Qt::Key_Insert));
    acRemove->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction *action : {acAddFile, acRemove, acView, acClear}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);  // shortcuts work wherever the focus is inside the frame
        if (QWidget *button = ToolBar1->widgetForAction(action)) {
            button->setFixedSize(31, 30);
            button->setFocusPolicy(Qt::TabFocus);  // reached with Tab too
        }
    }
    lvView->setAccessibleName(QStringLiteral("Image list"));
    connect(acAddFile, &QAction::triggered, this, &TfrmFileList::acAddFileExecute);
    connect(acRemove, &QAction::triggered, this, &TfrmFileList::acRemoveExecute);
    connect(acView, &QAction::triggered, this, &TfrmFileList::acViewExecute);
    connect(acClear, &QAction::triggered, this, &TfrmFileList::acClearExecute);
    // Gaps of 8, 11 and 8 pixels between the buttons.
    const std::pair<QAction *, int> gaps[] = {{acRemove, 8}, {acView, 11}, {acClear, 8}};
    for (const auto &[before, width] : gaps) {
        auto *gap = new QWidget(ToolBar1);
        gap->setFixedWidth(width);
        ToolBar1->insertWidget(before, gap);
    }
    // View is the menu's default item, shown bold.
    pmPopup->setDefaultAction(acView);
    QFont bold = acView->font();
    bold.setBold(true);
    acView->setFont(bold);
}

void TfrmFileList::SetPrompts(std::unique_ptr<TFileListPrompts> prompts) { FPrompts = std::move(prompts); }

void TfrmFileList::UpdateList() {
    // A disk that came back since the load: its pictures are entries again.
    if (HasFactory() && Catalogue()->TakeBackReturned()) Changed();
    FillList();
}

void TfrmFileList::FillList() {
    const bool hadSelection = TopSelectedRow() >= 0;
    TImagesList *catalogue = Catalogue();
    std::vector<TFileListRow> rows;
    const int count = catalogue->GetCount();
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        TImageListItem *item = catalogue->GetItem(i);
        if (!item->IsValid()) continue;
        rows.push_back({item, item->GetName(), item->GetType(), item->GetDimension(), item->GetSizeKb(), {},
                        item->GetCompactKey(soType), item->GetCompactKey(soDimension), item->GetFileSize(), {}});
    }
    // The lines kept for pictures whose folder is away show too, so the user
    // sees them and may remove them.
    for (const std::string &line : catalogue->AwayLines()) rows.push_back(KeptLineRow(line));
    setUpdatesEnabled(false);
    std::vector<uint32_t> order = SortOrder(rows);
    FModel->SetRows(std::move(rows), std::move(order));
    setUpdatesEnabled(true);
    // The rows' selection went with them.
    if (hadSelection) lvViewSelectItem();
    ActionList1Update();
}

void TfrmFileList::SortList() {
    FModel->Reorder([this](std::vector<TFileListRow> &rows) { return SortOrder(rows); });
    ShowSortIndicator();
}

void TfrmFileList::ShowSortIndicator() {
    lvView->header()->setSortIndicator(FSortColumn, FAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

std::vector<uint32_t> TfrmFileList::SortOrder(std::vector<TFileListRow> &rows) {
    // Row numbers are sorted, not the rows (a row is large to move), each with
    // its key beside it; the rows stay where they are. A column's keys are all
    // of one kind; for them the comparisons below are lvViewCompare's, spelt
    // out for that kind.
    std::vector<uint32_t> order;
    auto byKey = [&](auto &&keyOf, auto compare) {
        using TKey = std::decay_t<decltype(keyOf(size_t(0)))>;
        std::vector<std::pair<TKey, uint32_t>> keyed;
        keyed.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(keyOf(i), uint32_t(i));
        MergeSort(keyed, [&](const auto &a, const auto &b) { return Directed(compare(a.first, b.first)); });
        order.reserve(keyed.size());
        for (const auto &k : keyed) order.push_back(k.second);
    };
    // The same for keys with a strict order, ascending by less: equal keys
    // stay in row order either way (their order is free, lvViewCompare never
    // calling two keys equal), so a plain stable sort does it.
    auto byLess = [&](auto &&keyOf, auto less) {
        using TKey = std::decay_t<decltype(keyOf(size_t(0)))>;
        std::vector<std::pair<TKey, uint32_t>> keyed;
        keyed.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(keyOf(i), uint32_t(i));
        if (FAscending)
            std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) { return less(a.first, b.first); });
        else
            std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) { return less(b.first, a.first); });
        order.reserve(keyed.size());
        for (const auto &k : keyed) order.push_back(k.second);
    };
    // Text is compared through its first eight bytes taken as a number, which
    // decides most comparisons without a trip to the text itself (neither names
    // nor keys hold a NUL byte, so the zero padding of a short text sorts it
    // before its longer equals, as comparing the texts does).
    struct TTextKey {
        uint64_t prefix;
        std::string_view text;
    };
    auto textKey = [](std::string_view text, bool foldLetters) {
        uint64_t prefix = 0;
        for (size_t k = 0; k < 8; ++k) {
            unsigned char c = k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
            if (foldLetters) c = UpperCaseByte(c);
            prefix = prefix << 8 | c;
        }
        return TTextKey{prefix, text};
    };
    if (FSortColumn == 0) {
        byKey([&](size_t i) { return textKey(rows[i].caption, true); },
              [](const TTextKey &a, const TTextKey &b) {
                  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
                  return CompareIgnoringCase(a.text, b.text);
              });
        return order;
    }
    // Type and Dimension by the numbers each entry keeps for them (copied into
    // the rows by FillList).
    if (FSortColumn == soType || FSortColumn == soDimension) {
        const int32_t code = FSortColumn;
        byLess([&](size_t i) { return TCompactKey{code == soType ? rows[i].typeKey : rows[i].dimensionKey, rows[i].item}; },
               [code](const TCompactKey &a, const TCompactKey &b) {
                   if (a.item && b.item) return CompactKeyLess(code, a, b);
                   // A kept line's row has no entry to settle a tie: entries first.
                   if (a.value != b.value) return a.value < b.value;
                   return a.item != nullptr && b.item == nullptr;
               });
        return order;
    }
    // Size by the bytes each entry keeps, its key (GetSortKey(soFileSize)).
    if (FSortColumn == soFileSize) {
        // As unsigned numbers in the same order (or the reverse, descending).
        const uint32_t flip = FAscending ? 0x80000000u : 0x7FFFFFFFu;
        std::vector<std::pair<uint32_t, uint32_t>> keyed(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) keyed[i] = {uint32_t(rows[i].fileSize) ^ flip, uint32_t(i)};
        RadixSort(keyed);
        order.reserve(keyed.size());
        for (const auto &k : keyed) order.push_back(k.second);
        return order;
    }
    std::vector<TSortKey> keys;
    keys.reserve(rows.size());
    for (const TFileListRow &row : rows) keys.push_back(row.item ? row.item->GetSortKey(FSortColumn) : TSortKey());
    auto all = [&](auto kind) {
        return std::all_of(keys.begin(), keys.end(),
                           [](const TSortKey &k) { return std::holds_alternative<decltype(kind)>(k); });
    };
    if (all(int32_t())) {
        byKey([&](size_t i) { return std::get<int32_t>(keys[i]); }, [](int32_t a, int32_t b) { return a > b ? 1 : -1; });
    } else if (all(std::string())) {
        byKey([&](size_t i) { return textKey(std::get<std::string>(keys[i]), false); },
              [](const TTextKey &a, const TTextKey &b) {
                  if (a.prefix != b.prefix) return a.prefix > b.prefix ? 1 : -1;
                  return a.text.compare(b.text) > 0 ? 1 : -1;
              });
    } else {
        for (size_t i = 0; i < rows.size(); ++i) rows[i].key = std::move(keys[i]);
        order.resize(rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
        MergeSort(order, [&](uint32_t a, uint32_t b) { return lvViewCompare(rows[a], rows[b]); });
    }
    return order;
}

int TfrmFileList::lvViewCompare(const TFileListRow &item1, const TFileListRow &item2) const {
    if (FSortColumn == 0) return Directed(CompareIgnoringCase(item1.caption, item2.caption));
    return Directed(SortKeyGreater(item1.key, item2.key) ? 1 : -1);
}

void TfrmFileList::lvViewColumnClick(int column) {
    if (column == FSortColumn) {
        FAscending = !FAscending;
    } else {
        FSortColumn = column;
        FAscending = true;
    }
    SortList();
}

int TfrmFileList::TopSelectedRow() const {
    int top = -1;
    for (const QItemSelectionRange &range : lvView->selectionModel()->selection())
        if (top < 0 || range.top() < top) top = range.top();
    return top < FModel->Count() ? top : -1;
}

TImageListItem *TfrmFileList::GetSelectedImage() {
    const int top = TopSelectedRow();
    return top < 0 ? nullptr : FModel->Row(top).item;
}

std::vector<int> TfrmFileList::SelectedRows() const {
    const int count = FModel->Count();
    std::vector<char> selected(size_t(count), 0);
    for (const QItemSelectionRange &range : lvView->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom() && row < count; ++row) selected[size_t(row)] = 1;
    std::vector<int> rows;
    for (int row = 0; row < count; ++row)
        if (selected[size_t(row)]) rows.push_back(row);
    return rows;
}

std::unique_ptr<TImageListItems> TfrmFileList::GetSelectedImages() {
    auto list = std::make_unique<TImageListItems>();
    for (int row : SelectedRows())
        if (TImageListItem *entry = FModel->Row(row).item) list->Add(entry);
    return list;
}

bool TfrmFileList::ConfirmRemove(TImageListItems &list) {
    std::vector<std::string> names;
    TImageListItem *selected = GetSelectedImage();
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Get(i)->GetName());
    if (names.size() == 1 && selected) names[0] = selected->GetName();
    return ConfirmRemoveNames(names);
}

bool TfrmFileList::ConfirmRemoveNames(const std::vector<std::string> &names) {
    const QString lf = QStringLiteral("\n");
    auto name = [](const std::string &bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); };
    if (names.size() == 1)
        return FPrompts->AskYesNo(this, QStringLiteral("Remove image?"),
                                  QStringLiteral("Are you sure you want to remove image") + lf + "\"" +
                                      name(names[0]) + "\"" + " from list?");
    QString text = QStringLiteral("Are you sure you want to remove selected images?") + lf;
    for (size_t i = 0; i < std::min<size_t>(names.size(), 4); ++i) text += name(names[i]) + lf;
    if (names.size() > 4) text += QStringLiteral(".....");
    return FPrompts->AskYesNo(this, QStringLiteral("Remove selected images?"), text);
}

void TfrmFileList::ActionList1Update() {
    TImageListItem *selected = GetSelectedImage();
    acAddFile->setEnabled(true);
    acRemove->setEnabled(TopSelectedRow() >= 0);  // a row of a kept line too
    acView->setEnabled(selected != nullptr && selected->IsValid());
    acClear->setEnabled(FModel->Count() > 0);
}

void TfrmFileList::lvViewSelectItem() {
    ActionList1Update();
    if (OnSelectImage) OnSelectImage(GetSelectedImage());
}

void TfrmFileList::lvViewDblClick() {
    ActionList1Update();
    acView->trigger();  // does nothing while disabled
}

void TfrmFileList::acAddFileExecute() {
    ActionList1Update();
    if (!acAddFile->isEnabled()) return;
    std::vector<std::string> files = FPrompts->ChooseFiles(this, QStringLiteral("Select Image File"), ImageFilesFilter());
    if (!files.empty()) AddFiles(std::move(files));
}

void TfrmFileList::acRemoveExecute() {
    ActionList1Update();
    if (!acRemove->isEnabled()) return;
    std::vector<std::string> names, lines;
    std::vector<TImageListItem *> entries;
    for (int row : SelectedRows()) {
        const TFileListRow &shown = FModel->Row(row);
        names.push_back(shown.caption);
        if (shown.item)
            entries.push_back(shown.item);
        else
            lines.push_back(shown.keptLine);
    }
    if (!ConfirmRemoveNames(names)) return;
    if (OnRemoveImage)
        for (TImageListItem *entry : entries) OnRemoveImage(entry);
    // Taken out in one pass: one removal after another shifts the list each time.
    Catalogue()->RemoveItems(entries);
    Catalogue()->RemoveKeptLines(lines);
    FillList();
    Changed();
}

void TfrmFileList::acViewExecute() {
    ActionList1Update();
    if (!acView->isEnabled() || !OnViewImage) return;
    std::unique_ptr<TImageListItems> list = GetSelectedImages();
    for (int i = 0; i < list->Count(); ++i) OnViewImage(list->Get(i));
}

void TfrmFileList::acClearExecute() {
    ActionList1Update();
    if (!acClear->isEnabled()) return;
    if (!FPrompts->AskYesNo(this, QStringLiteral("Clear image list?"),
                            QStringLiteral("Are you sure you want to clear image list?")))
        return;
    TImagesList *catalogue = Catalogue();
    if (OnRemoveImage)
        for (int i = 0; i < catalogue->GetCount(); ++i) OnRemoveImage(catalogue->GetItem(i));
    catalogue->Clear();
    FillList();
    Changed();
}

void TfrmFileList::Changed() { FSaver->Changed(); }

// ---- adding off the GUI thread

void TfrmFileList::AddFiles(std::vector<std::string> paths) {
    if (paths.empty()) return;
    FPendingAdds.push_back(std::move(paths));
    if (!IsAdding()) StartAdd();
}

void TfrmFileList::CancelAdd() { FCancelAdd = true; }

void TfrmFileList::StartAdd() {
    if (FPendingAdds.empty()) return;
    FAddPaths = std::move(FPendingAdds.front());
    FPendingAdds.pop_front();
    FCancelAdd = false;
    FAddDone = 0;
    FAddResult.reset();
    if (FAddTask.valid()) FAddTask.wait();  // the last one has handed over already
    FAdding = true;
    TImagesList::TDecodeHooks hooks;
    hooks.cancelled = [this] { return FCancelAdd.load(); };
    hooks.starting = [hook = FDecodeHook](size_t index) {
        // Decoding yields to the GUI thread.
        thread_local bool lowered = false;
        if (!lowered) LowerCurrentThreadPriority();
        lowered = true;
        if (hook) hook(index);
    };
    hooks.finished = [this](size_t) { ++FAddDone; };
    const int64_t budget = Catalogue()->GetDecodeBudget();
    TWorkPool &pool = FWorkPool ? *FWorkPool : Catalogue()->WorkPool();
    auto done = std::make_shared<std::promise<void>>();
    FAddTask = done->get_future();
    // The task only decodes fresh entries; the catalogue takes them in on
    // this thread once all are done.
    pool.Start([this, &pool, paths = FAddPaths, budget, hooks = std::move(hooks), done] {
        try {
            FAddResult = TImagesList::DecodeFiles(pool, paths, budget, hooks);
        } catch (...) {
            FAddResult.emplace();  // out of memory: the add ends with nothing added
        }
        QMetaObject::invokeMethod(this, &TfrmFileList::FinishAdd, Qt::QueuedConnection);
        done->set_value();
    });
    FProgressDelay.start();
}

void TfrmFileList::ShowProgress() {
    if (!IsAdding()) return;
    const int total = int(FAddPaths.size());
    FProgress = std::make_unique<QProgressDialog>(QStringLiteral("Adding pictures..."), QStringLiteral("Cancel"), 0,
                                                  total, this);
    FProgress->setWindowTitle(QStringLiteral("Add new image"));
    FProgress->setMinimumDuration(0);
    FProgress->setAutoClose(false);
    FProgress->setAutoReset(false);
    FProgress->setValue(int(FAddDone.load()));
    connect(FProgress.get(), &QProgressDialog::canceled, this, &TfrmFileList::CancelAdd);
    FProgress->show();
    FProgressPoll.start();
}

void TfrmFileList::FinishAdd() {
    if (!FAdding) return;
    // The task has handed over its result and is ending; it is waited for
    // later, so the GUI thread never waits for it to be scheduled once more.
    FAdding = false;
    FProgressDelay.stop();
    FProgressPoll.stop();
    FProgress.reset();
    bool changed = false;
    for (TImageListItem *entry : Catalogue()->AddDecoded(std::move(*FAddResult)))
        changed = changed || entry != nullptr;
    FAddResult.reset();
    FAddPaths.clear();
    if (changed) FillList();
    // A file written with the add's pictures unchecked is written again,
    // with only those that turned out to be pictures.
    if (changed || std::exchange(FWroteUnchecked, false)) Changed();
    StartAdd();
}

// ---- drag and drop

bool TfrmFileList::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lvView->viewport()) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto *drag = static_cast<QDropEvent *>(event);
                if (!HasLocalFiles(drag->mimeData())) return false;
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                return true;
            }
            case QEvent::Drop: {
                auto *drop = static_cast<QDropEvent *>(event);
                if (!HasLocalFiles(drop->mimeData())) return false;
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                AddFiles(DroppedFiles(drop->mimeData()));
                return true;
            }
            default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
