#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSessionManager>
#include <QShowEvent>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "Uconsts.h"
#include "Udecodeservice.h"
#include "Ufactory.h"
#include "Uicons.h"
#include "Uimagesviewer.h"
#include "Ucataloguepictures.h"
#include "Ucoalescingsaver.h"
#include "uFileList.h"
#include "Ruvogradientpanel.h"
#include "Ruvoiconlist.h"
#include "Ruvotrayicon.h"
#include "Usaferegistry.h"
#include "Usavefailurereporter.h"
#include "Usplashpause.h"
#include "Usplashpresenter.h"
#include "Usplashsurface.h"
#include "Usysutils_combo.h"
#include "Usysutils_run.h"
#include "Utrayhint.h"
#include "ui_uMain.h"
const std::string AutoStartValueName = "Vizirodu";

namespace {
struct TPeriodEntry {
    const char *text;
    int32_t seconds;
};
const TPeriodEntry kPeriods[] = {
    {"Do not splash", 0},        {"Every second", 1},         {"Every 2 seconds", 2},
    {"Every 3 seconds", 3},      {"Every 4 seconds", 4},      {"Every 5 seconds", 5},
    {"Every 6 seconds", 6},      {"Every 7 seconds", 7},      {"Every 8 seconds", 8},
    {"Every 9 seconds", 9},      {"Every 10 seconds", 10},    {"Every 20 seconds", 20},
    {"Every 30 seconds", 30},    {"Every 45 seconds", 45},    {"Every minute", 60},
    {"Every 2 minutes", 120},    {"Every 3 minutes", 180},    {"Every 4 minutes", 240},
    {"Every 5 minutes", 300},    {"Every 6 minutes", 360},    {"Every 7 minutes", 420},
    {"Every 8 minutes", 480},    {"Every 9 minutes", 540},    {"Every 10 minutes", 600},
    {"Every 20 minutes", 1200},  {"Every 30 minutes", 1800},  {"Every 40 minutes", 2400},
    {"Every 50 minutes", 3000},  {"Every hour", 3600},
};
struct TSortOrderEntry {
    const char *text;
    int32_t code;
};
const TSortOrderEntry kSortOrders[] = {
    {"Random Order", soRandom},     {"Sort By Name", soName},          {"Sort By Type", soType},
    {"Sort By Dimension", soDimension}, {"Sort By File Size", soFileSize},
};
// The pictures of the window's icon list that are picked by their place in it.
// While paused, the tray shows the "Activate" glyph, as a player shows its play
// symbol while it is paused.
enum TIconIndex { iiExit = 0, iiActivate = 2, iiProgram = 3 };
constexpr int kSaveDelayMs = 500;
constexpr double kShortPauseSeconds = 15 * 60;
constexpr double kHourPauseSeconds = 60 * 60;
// The preview image fills the panel's client area.
const QSize kPreviewSize(189, 127);
}  // namespace

TfmMain::TfmMain(TSplashEngine &engine, QWidget *parent)
    : QWidget(parent), FEngine(engine), ui(std::make_unique<Ui::fmMain>()) {
    SetUpForm();
    connect(&FEngine, &TSplashEngine::StateChanged, this, &TfmMain::UpdateHint);
    connect(&FEngine, &TSplashEngine::PauseChanged, this, &TfmMain::PauseChanged);
    FPreview = std::make_unique<TPreviewController>(
        TPreviewController::TOutputs{[this] { return FEngine.Catalogue(); },
                                     [this](TPreviewController::TLook look) {
                                         imgPreview->setVisible(look != TPreviewController::TLook::Hidden);
                                         // A picture on its way is shown greyed until it comes.
                                         imgPreview->setEnabled(look == TPreviewController::TLook::Shown);
                                         // "Test Splash" splashes what the preview shows.
                                         btnSplash->setEnabled(look == TPreviewController::TLook::Shown);
                                     },
                                     [this](const QImage &picture) { imgPreview->setPixmap(QPixmap::fromImage(picture)); },
                                     [this](const TGraphic &picture) { FEngine.Presenter().SplashNow(picture); },
                                     &TSplashSurface::PaintReady, true},
        FEngine.Decoder(), kPreviewSize);
    FTray = std::make_unique<TTrayPresence>(TTrayPresence::TInputs{this, [this]() -> TDesktop & { return FEngine.Desktop(); },
                                                                   [this] { HideToTray(); },
                                                                   [this] { return FCreated; },
                                                                   [this] { FollowVisibility(); }});
    FSaveFailures = std::make_unique<TSaveFailureReporter>(this, [this] { return HasTray() ? trayIcon : nullptr; });
    FSettingsSaver = std::make_unique<TCoalescingSaver>(
        [this] {
            SaveSettings();
            return true;
        },
        kSaveDelayMs);
    FollowSession();

    // Started with the autostart entry, the program waits hidden and splashes.
    const bool startHidden = IsAutoStartOn();
    if (!startHidden) {
        FTray->CentreInWorkArea();
        show();
    }
    SetUpTray();
    // Without a tray from the start, the window minimises to the taskbar.
    FTray->CheckTray();
    FormCreate();
    FSaveFailures->WatchListFile(*GetFactory());
    // Started hidden, the program splashes at once; without a tray it waits
    // minimised to the taskbar, its only way back.
    if (startHidden) {
        if (!HasTray()) HideToTray();
        FollowVisibility();
    }
}

TfmMain::~TfmMain() {
    // Written once more at the end, but a message could not outlive the program;
    // the catalogue is written last by the engine, when the reporter is gone.
    FSaveFailures->SetEnding();
    if (HasFactory()) GetFactory()->SetWriteObserver({});
    FSettingsSaver.reset();  // writes a pending change
    SaveSettings();
    // The frame writes its pending change of the list, telling the preview of
    // what it drops, before the preview goes; the catalogue is the engine's
    // and outlives the window.
    delete frmFiles;
    frmFiles = nullptr;
    FViewer.reset();  // closes every viewer window
    FPreview.reset();
}

// The stored form, and what a form file cannot say: the custom widgets'
// settings, the icons and the menu. The tray icon comes later (SetUpTray).
void TfmMain::SetUpForm() {
    // The Windows font of the layout is not there: the desktop's own, at the
    // size at which every caption fits the fixed geometry. Given before the
    // controls are made, so each works out its font once.
    QFont font = QApplication::font();
    font.setPixelSize(10);
    setFont(font);
    ui->setupUi(this);
    cbSplashPeriod = ui->cbSplashPeriod;
    cbSplashPosition = ui->cbSplashPosition;
    cbSortingOrder = ui->cbSortingOrder;
    cbAutoStart = ui->cbAutoStart;
    edSplashTime = ui->edSplashTime;
    tbAlpha = ui->tbAlpha;
    btnSplash = ui->btnSplash;
    btnExit = ui->btnExit;
    btnActivate = ui->btnActivate;
    pnPreview = ui->pnPreview;
    Panel1 = ui->Panel1;
    Panel2 = ui->Panel2;
    imgPreview = ui->imgPreview;
    frmFiles = new TfrmFileList(Panel1);
    frmFiles->setObjectName("frmFiles");
    frmFiles->SetWorkPool(&FEngine.Decoder().Pool());  // adds run on the program's one pool
    auto *fill = new QVBoxLayout(Panel1);
    fill->setContentsMargins(2, 2, 2, 2);
    fill->addWidget(frmFiles);
    frmFiles->lvView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    frmFiles->lvView->setSelectionBehavior(QAbstractItemView::SelectRows);
    frmFiles->lvView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list panel's tool buttons, then its list, come after "Test Splash".
    QWidget *previous = btnSplash;
    for (QAction *action : {frmFiles->acAddFile, frmFiles->acRemove, frmFiles->acView, frmFiles->acClear}) {
        QWidget *button = frmFiles->ToolBar1->widgetForAction(action);
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, frmFiles->lvView);
    setTabOrder(frmFiles->lvView, cbAutoStart);

    setFixedSize(534, 541);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    const QIcon program = ProgramIcon();
    const QIcon exit = ExitIcon();
    const QIcon splash = TestSplashGlyph();
    const QIcon activate = ActivateGlyph();
    setWindowIcon(program);

    for (TRuvoBorder *frame : findChildren<TRuvoBorder *>()) {
        frame->setVerInset(0);
        frame->setHorInset(0);
    }
    for (QLabel *caption : {ui->lbPeriod, ui->lbTime, ui->lbPosition, ui->lbAlpha, ui->lbSorting,
                            ui->lbAutoStart, ui->lbPreview}) {
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        caption->setPalette(palette);
        caption->setContentsMargins(2, 0, 2, 0);
        caption->adjustSize();
        caption->raise();
    }
    // A screen reader names each control after its group's caption.
    const std::pair<QWidget *, QLabel *> named[] = {
        {cbSplashPeriod, ui->lbPeriod}, {edSplashTime, ui->lbTime},     {cbSplashPosition, ui->lbPosition},
        {tbAlpha, ui->lbAlpha},         {cbSortingOrder, ui->lbSorting}, {cbAutoStart, ui->lbAutoStart}};
    for (const auto &[control, caption] : named) control->setAccessibleName(caption->text());
    // The unit's text must end inside its group's frame.
    QFont small = font;
    small.setPixelSize(9);
    ui->lbTimeUnit->setFont(small);
    ui->lbTimeUnit->adjustSize();
    ui->gpAlpha->Gradient().setColorFrom(clBtnFace);
    ui->gpAlpha->Gradient().setColorTo(clBlack);
    imgPreview->setScaledContents(false);
    pnPreview->setAttribute(Qt::WA_OpaquePaintEvent, false);

    ilImages = new TRuvoIconList(this);
    ilImages->Add(exit);
    ilImages->Add(splash);
    ilImages->Add(activate);
    ilImages->Add(program);
    ilImages->Add(program);
    btnSplash->setIcon(splash);
    btnExit->setIcon(exit);
    btnActivate->setIcon(activate);

    acOpen = new QAction(ilImages->GetIcon(iiProgram), QStringLiteral("&Settings"), this);
    acExit = new QAction(ilImages->GetIcon(iiExit), QStringLiteral("&Exit"), this);
    acAutoStart = new QAction(QStringLiteral("Start with Windows"), this);
    acAutoStart->setCheckable(true);
    connect(acOpen, &QAction::triggered, this, &TfmMain::acOpenExecute);
    connect(acExit, &QAction::triggered, this, &TfmMain::acExitExecute);
    connect(acAutoStart, &QAction::triggered, this, &TfmMain::acAutoStartExecute);
    pmMain = new QMenu(this);
    pmMain->addAction(acOpen);
    pmMain->addSeparator();
    pmMain->addAction(acAutoStart);
    pmMain->addSeparator();
    pmMain->addAction(acExit);
    acPauseShort = new QAction(QStringLiteral("Pause for 15 minutes"), this);
    acPauseHour = new QAction(QStringLiteral("Pause for 1 hour"), this);
    acPauseTomorrow = new QAction(QStringLiteral("Pause until tomorrow"), this);
    acResume = new QAction(QStringLiteral("Resume"), this);
    acResume->setVisible(false);
    connect(acPauseShort, &QAction::triggered, this, &TfmMain::acPauseShortExecute);
    connect(acPauseHour, &QAction::triggered, this, &TfmMain::acPauseHourExecute);
    connect(acPauseTomorrow, &QAction::triggered, this, &TfmMain::acPauseTomorrowExecute);
    connect(acResume, &QAction::triggered, this, &TfmMain::acResumeExecute);
    pmMain->addSeparator();
    pmMain->addAction(acPauseShort);
    pmMain->addAction(acPauseHour);
    pmMain->addAction(acPauseTomorrow);
    pmMain->addAction(acResume);
    connect(pmMain, &QMenu::aboutToShow, this, &TfmMain::pmMainPopup);

    connect(cbSplashPeriod, &QComboBox::currentIndexChanged, this, &TfmMain::onChangeParams);
    connect(edSplashTime, &QLineEdit::textChanged, this, &TfmMain::onChangeParams);
    edSplashTime->installEventFilter(this);
    connect(cbSplashPosition, &QComboBox::currentIndexChanged, this, &TfmMain::onChangeParams);
    connect(cbSortingOrder, &QComboBox::currentIndexChanged, this, &TfmMain::onChangeParams);
    connect(tbAlpha, &QSlider::valueChanged, this, &TfmMain::tbAlphaChange);
    // Only the user's choice: showing the mode must not write the Run entry.
    connect(cbAutoStart, &QComboBox::activated, this, &TfmMain::cbAutoStartChange);
    connect(btnSplash, &QPushButton::clicked, this, &TfmMain::btnSplashClick);
    connect(btnActivate, &QToolButton::clicked, this, &TfmMain::btnActivateClick);
    connect(btnExit, &QToolButton::clicked, acExit, &QAction::trigger);
    btnSplash->setEnabled(false);
}

// The tray icon with its menu, made once the window has been asked to show: the
// window manager maps the window meanwhile. It goes into the tray when the tray
// presence finds one there (at once, or when one comes): Qt chooses the kind
// of icon as the icon first shows, and a StatusNotifier watcher that comes
// later is used only by an icon made after it came.
void TfmMain::SetUpTray() {
    // In the order the stored form gives them.
    trayIcon = new TRuvoTrayIcon(this);
    trayIcon->BeginLoading();
    trayIcon->SetHint(QStringLiteral("Halvorix"));
    trayIcon->SetPopupMenu(pmMain);
    trayIcon->SetHide(true);
    trayIcon->RestoreOn = imNone;
    trayIcon->PopupMenuOn = imRightClickUp;
    trayIcon->SetIcons(ilImages);
    trayIcon->SetIconIndex(iiProgram);
    trayIcon->HookWindow = false;
    trayIcon->Loaded();
    if (FEngine.Pause().IsPaused()) PauseChanged();
    UpdateHint();
    trayIcon->OnMinimize = [this](QObject *) { trayIconMinimize(); };
    trayIcon->OnRestore = [this](QObject *) { trayIconRestore(); };
    trayIcon->OnDblClick = [this](QObject *) { trayIconDblClick(); };
    FTray->SetTrayIcon(trayIcon);
}

void TfmMain::FormCreate() {
    FillPeriodList(cbSplashPeriod);
    FillSortOrderList(cbSortingOrder);
    Assign(*CreateStoredSettings());
    ShowAutoStartMode();
    // Change events made the working copy from half-loaded values meanwhile.
    GetWorkingSettings().Assign(*this);
    FCreated = true;
}

// The first show only: the list frame is filled and its events bound.
void TfmMain::FormShow() {
    if (FShownOnce) return;
    FShownOnce = true;
    frmFiles->UpdateList();
    frmFiles->OnSelectImage = [this](TImageListItem *entry) { ImageSelected(entry); };
    frmFiles->OnViewImage = [this](TImageListItem *entry) { ViewImage(entry); };
    frmFiles->OnRemoveImage = [this](TImageListItem *entry) { ImageRemoved(entry); };
}

// --- The window as a settings object -----------------------------------------

void TfmMain::Assign(const TAbstractSettings &source) { TAbstractSettings::Assign(source); }

bool TfmMain::IsEqual(const TAbstractSettings &other) const { return TAbstractSettings::IsEqual(other); }

int32_t TfmMain::GetPeriod() const { return GetComboValue(cbSplashPeriod, DefaultSplashPeriod); }

void TfmMain::SetPeriod(int32_t value) { SelectComboValue(cbSplashPeriod, value, true); }

int32_t TfmMain::GetTime() const {
    bool ok = false;
    const int value = edSplashTime->text().toInt(&ok, 10);
    return ok ? int32_t(value) : DefaultSplashTime;
}

void TfmMain::SetTime(int32_t value) {
    if (value <= 0) value = DefaultSplashTime;
    edSplashTime->setText(QString::number(value));
}

int8_t TfmMain::GetPosition() const { return int8_t(cbSplashPosition->currentIndex()); }

void TfmMain::SetPosition(int8_t value) {
    if (value == GetPosition()) return;
    cbSplashPosition->setCurrentIndex(std::clamp<int>(value, 0, cbSplashPosition->count() - 1));
}

int32_t TfmMain::GetAlpha() const { return tbAlpha->value(); }

void TfmMain::SetAlpha(int32_t value) {
    if (value == GetAlpha()) return;
    tbAlpha->setValue(value);  // the track bar keeps it within 1..255
}

int32_t TfmMain::GetSortOrder() const { return GetComboValue(cbSortingOrder, -1); }

void TfmMain::SetSortOrder(int32_t value) {
    if (value == GetSortOrder()) return;
    GetFactory()->GetImagesList()->SetSortOrder(value);
    SelectComboValue(cbSortingOrder, value, true);
}

void TfmMain::FillPeriodList(QComboBox *combo) {
    for (const TPeriodEntry &entry : kPeriods) AddComboItem(combo, QString::fromLatin1(entry.text), entry.seconds);
}

void TfmMain::FillSortOrderList(QComboBox *combo) {
    for (const TSortOrderEntry &entry : kSortOrders) AddComboItem(combo, QString::fromLatin1(entry.text), entry.code);
}

std::unique_ptr<TPersistentSettings> TfmMain::CreateStoredSettings() { return FEngine.CreateStoredSettings(); }

void TfmMain::SaveSettings() {
    const auto stored = CreateStoredSettings();
    stored->Assign(*this);
    FSaveFailures->Outcome(TSaveFailureReporter::TFile::Settings, stored->GetRegistry().ChangeFailure());
}

TImagesViewer &TfmMain::GetViewer() {
    if (!FViewer) {
        FViewerPictures = std::make_unique<TCataloguePictures>();
        FViewer = std::make_unique<TImagesViewer>(*FViewerPictures, FEngine.Decoder(), this);
        FViewer->SetAlpha(GetAlpha());
    }
    return *FViewer;
}

TMemoSettings &TfmMain::GetWorkingSettings() {
    return FEngine.WorkingSettings();
}

// --- Change handling ------------------------------------------------------------

void TfmMain::onChangeParams() {
    GetWorkingSettings().Assign(*this);
    // The order chosen applies to the next pick in this run already.
    if (FCreated && sender() == cbSortingOrder && GetSortOrder() >= 0)
        GetFactory()->GetImagesList()->SetSortOrder(GetSortOrder());
    SettingsChanged();
}

void TfmMain::tbAlphaChange() {
    GetWorkingSettings().Assign(*this);
    GetViewer().SetAlpha(GetAlpha());
    SettingsChanged();
}

void TfmMain::SettingsChanged() {
    if (!FCreated) return;
    FEngine.SettingsChanged();
    FSettingsSaver->Changed();
}

void TfmMain::edSplashTimeExit() { edSplashTime->setText(QString::number(GetTime())); }

bool TfmMain::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edSplashTime && event->type() == QEvent::FocusOut) edSplashTimeExit();
    return QWidget::eventFilter(watched, event);
}

// --- Preview ----------------------------------------------------------------

void TfmMain::ImageSelected(TImageListItem *entry) { FPreview->Selected(entry); }

void TfmMain::ImageRemoved(TImageListItem *entry) { FPreview->Removed(entry); }

void TfmMain::ViewImage(TImageListItem *entry) {
    // A viewer shown stays in front of this window, which would otherwise cover
    // it at once; without one, this window comes to the front.
    if (entry && entry->IsValid() && GetViewer().ShowImage(std::string(entry->FileName()))) return;
    raise();
    activateWindow();
}

// Decoded to fit the splash's area as it is at the click.
void TfmMain::btnSplashClick() { FPreview->TestSplash(FEngine.Presenter().BoxNow()); }

// --- Showing, hiding and ending -------------------------------------------------

void TfmMain::btnActivateClick() { HideToTray(); }

void TfmMain::closeEvent(QCloseEvent *event) {
    if (FMayClose) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    HideToTray();
}

void TfmMain::acExitExecute() {
    if (FMayClose) return;  // already ending
    FMayClose = true;
    close();
    QCoreApplication::quit();
}

void TfmMain::EndProgram() {
    // A modal dialog (the file dialog, a question) is answered "no" first, so its
    // own loop ends and nothing is left half done.
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    acExitExecute();
}

// The session's end, in the order it comes: the session manager asks to save
// (the application object tells it not to restart us, the tray icon may call a
// logout off, the window writes its settings and list); then the application
// is asked to quit (the entry point hands that to EndProgram, before Qt closes
// the windows), the window ends as "Terminate" does, and the tray icon leaves
// the tray.
void TfmMain::FollowSession() {
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { SessionSaves(); });
}

void TfmMain::SessionSaves() {
    // A checkpoint, or a logout that may still be called off: the program goes
    // on. If the session does end, its manager's Die quits the application.
    FSettingsSaver->Flush();
    SaveSettings();
    frmFiles->FlushListFile();
}

void TfmMain::HideToTray() {
    FTray->Hide();
    GetViewer().CloseAll();
    RescheduleSplash();
}

void TfmMain::RestoreFromTray() { FTray->Restore(); }

void TfmMain::acOpenExecute() {
    FTray->CentreInWorkArea();
    RestoreFromTray();
}

void TfmMain::trayIconDblClick() { acOpen->trigger(); }

void TfmMain::trayIconMinimize() {
    if (HasTray()) HideToTray();
}

void TfmMain::trayIconRestore() { acOpenExecute(); }

void TfmMain::pmMainPopup() {
    acAutoStart->setChecked(IsAutoStartOn());
    // A pause that has just ended takes its "Resume" with it.
    acResume->setVisible(FEngine.Pause().IsPaused());
}

void TfmMain::acPauseShortExecute() { FEngine.Pause().PauseFor(kShortPauseSeconds); }

void TfmMain::acPauseHourExecute() { FEngine.Pause().PauseFor(kHourPauseSeconds); }

void TfmMain::acPauseTomorrowExecute() { FEngine.Pause().PauseUntilMorning(); }

void TfmMain::acResumeExecute() { FEngine.Pause().Resume(); }

void TfmMain::PauseChanged() {
    const bool paused = FEngine.Pause().IsPaused();
    acResume->setVisible(paused);
    if (trayIcon) trayIcon->SetIconIndex(paused ? iiActivate : iiProgram);
    UpdateHint();
}

void TfmMain::acAutoStartExecute() { SetAutoStart(!IsAutoStartOn()); }

void TfmMain::cbAutoStartChange() { SetAutoStart(cbAutoStart->currentIndex() == 0); }

bool TfmMain::IsAutoStartOn() { return IsInRun(AutoStartValueName, true); }

void TfmMain::SetAutoStart(bool on) {
    // An entry the desktop would not run is not written: it would show as on.
    if (on && !CanSetRunEntry(""))
        FSaveFailures->Tell(TSaveFailureReporter::AutostartRefused(RunProgramPath()));
    else
        FSaveFailures->Outcome(TSaveFailureReporter::TFile::Autostart, SetRunEntry(AutoStartValueName, on, "", true));
    ShowAutoStartMode();
}

int TfmMain::GetAutoStartIndex() { return IsAutoStartOn() ? 0 : 1; }

void TfmMain::ShowAutoStartMode() { cbAutoStart->setCurrentIndex(GetAutoStartIndex()); }

void TfmMain::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Minimised without a tray counts as hidden for splashing.
    if (event->type() == QEvent::WindowStateChange && !HasTray()) FollowVisibility();
}

bool TfmMain::IsHiddenForSplashing() const { return FTray->IsHidden(); }

// --- Placement and launch: the engine's presenter --------------------------

QRect TfmMain::CalcSplashRect(const TGraphic &picture) { return FEngine.Presenter().RectNow(picture); }

QPoint TfmMain::CalcSplashPosition(const TGraphic &picture) { return CalcSplashRect(picture).topLeft(); }

void TfmMain::SplashPicture(const TGraphic &picture) { FEngine.Presenter().SplashNow(picture); }

// --- Scheduling: the engine's -------------------------------------------------

bool TfmMain::IsSplashingActive() { return FEngine.IsSplashingActive(); }

void TfmMain::SplashNextPicture() { FEngine.SplashNext(); }

void TfmMain::RescheduleSplash() { FEngine.Reschedule(); }

void TfmMain::UpdateHint() {
    if (!trayIcon) return;
    TTrayState state;
    state.windowShown = isVisible() && !isMinimized();
    if (!state.windowShown) {
        state.splash = FEngine.State();
        // A picture on its way: the hint changes when its splash is shown.
        if (state.splash.decodePending) return;
    }
    trayIcon->SetHint(TrayHintText(state));
}

void TfmMain::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    FTray->WindowShown();
    FormShow();
    FollowVisibility();
}

void TfmMain::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    FollowVisibility();
}

// Shown, the window splashes nothing, and a picture still being decoded for a
// splash is dropped. Hidden, it waits for the next splash, looking at once.
void TfmMain::FollowVisibility() {
    FEngine.SetWindowShown(!IsHiddenForSplashing());
}
