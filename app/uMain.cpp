#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QDialog>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QShowEvent>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "Uabstractsettings.h"
#include "Ubusquietwatch.h"
#include "Uconsts.h"
#include "Udesktop.h"
#include "Ufactory.h"
#include "Ugraphics.h"
#include "Uicons.h"
#include "Uimageslist.h"
#include "Uimagesviewer.h"
#include "Ucataloguepictures.h"
#include "Ucoalescingsaver.h"
#include "uApplication.h"
#include "uFileList.h"
#include "Ruvogradientpanel.h"
#include "Ruvoiconlist.h"
#include "Ruvotrayicon.h"
#include "Usplashpause.h"
#include "Utraywatch.h"
#include "Usplashplacement.h"
#include "Usysutils_combo.h"
#include "Usysutils_run.h"
#include "Utrayhint.h"
#include "uSplash.h"
#include "ui_uMain.h"
const std::string SettingsKeyPath = "Software\\Ruvo\\Glarin";
const std::string AutoStartValueName = "Vizirodu";

namespace {
constexpr double kSecondsPerDay = 86400.0;
// After a picture that gave none, the next one is tried this much later.
constexpr double kRetrySeconds = 0.1;
constexpr double kDueMarginSeconds = 10e-6;

QRect PrimaryScreenPixels() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? ScreenPixels(*screen) : QRect(0, 0, 0, 0);
}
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
const TPeriodEntry kSortOrders[] = {
    {"Random Order", soRandom}, {"Sort By Name", 4},      {"Sort By Type", 1},
    {"Sort By Dimension", 2},   {"Sort By File Size", 3},
};
constexpr int kSaveDelayMs = 500;
constexpr double kShortPauseSeconds = 15 * 60;
constexpr double kHourPauseSeconds = 60 * 60;
// The tray icon's picture while splashing runs, and while it is paused: the
// "Activate" glyph, as a player shows its play symbol while it is paused.
constexpr int kTrayIconIndex = 3;
constexpr int kPausedIconIndex = 2;
// Long enough for the window manager to frame a window it maps again.
constexpr int kPlaceCheckMs = 150;
// The selection must stay this long before its picture is decoded.
constexpr double kPreviewDelaySeconds = 0.3;
// The preview image fills the panel's client area.
const QSize kPreviewSize(189, 127);
}  // namespace

TfmMain::TfmMain(QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::fmMain>()),
      FDecoder([this](const std::string &path, const TGraphic *picture) { PictureDecoded(path, picture); },
               &TfmSplash::PaintReady),
      FPreviewDecoder([this](const std::string &path, const TGraphic *picture) { PreviewDecoded(path, picture); },
                      nullptr, kPreviewSize),
      FTestSplashDecoder(
          [this](const std::string &path, const TGraphic *picture) { TestSplashDecoded(path, picture); },
          &TfmSplash::PaintReady) {
    SetUpForm();
    // A pause kept from the last run is taken up again; splashing waits for its end.
    FPause = std::make_unique<TSplashPause>(SettingsKeyPath);
    connect(FPause.get(), &TSplashPause::Changed, this, &TfmMain::PauseChanged, Qt::QueuedConnection);
    FQuiet = std::make_unique<TQuietSources>([this] {
        TDesktop &desktop = GetDesktop();
        return desktop.IsFullScreen(desktop.GetForegroundWindow());
    });
    connect(FQuiet.get(), &TQuietSources::Changed, this, &TfmMain::QuietChanged);
    // The session bus once the loop runs: connecting to it takes a while, and
    // nothing may wait for its answers anyway.
    QTimer::singleShot(0, this, [this] {
        FBusWatch = std::make_unique<TBusQuietWatch>(*FQuiet, QDBusConnection::sessionBus());
    });
    tmPreview.setInterval(100);
    connect(&tmPreview, &QTimer::timeout, this, &TfmMain::tmPreviewTimer);
    connect(&tmSplashDue, &TPreciseTimer::timeout, this, [this] {
        ScheduleStep();
        RescheduleSplash();
    });
    FSettingsSaver = std::make_unique<TCoalescingSaver>(
        [this] {
            SaveSettings();
            return true;
        },
        kSaveDelayMs);
    // A tray that comes or goes is told, not polled for.
    connect(&FTrayWatch, &TTrayWatch::changed, this, &TfmMain::FollowTray);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { SessionSaves(); });
    if (auto *app = qobject_cast<THalvorixApplication *>(QCoreApplication::instance()))
        connect(app, &THalvorixApplication::endRequested, this, &TfmMain::EndProgram);

    // Started with the autostart entry, the program waits hidden and splashes.
    const bool startHidden = IsAutoStartOn();
    if (!startHidden) {
        CentreInWorkArea();
        show();
    }
    SetUpTray();
    // Without a tray from the start, the window minimises to the taskbar.
    FollowTray();
    FormCreate();
    // Started hidden, the program splashes at once; without a tray it waits
    // minimised to the taskbar, its only way back.
    if (startHidden) {
        if (!FHasTray) HideToTray();
        FollowVisibility();
    }
}

TfmMain::~TfmMain() {
    FSettingsSaver.reset();  // writes a pending change
    SaveSettings();
    // The frame writes its pending change of the list before the catalogue goes.
    delete frmFiles;
    frmFiles = nullptr;
    FViewer.reset();  // closes every viewer window
    FWorkingSettings.reset();
    FreeFactory();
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
    auto *fill = new QVBoxLayout(Panel1);
    fill->setContentsMargins(2, 2, 2, 2);
    fill->addWidget(frmFiles);
    frmFiles->lvView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    frmFiles->lvView->setSelectionBehavior(QAbstractItemView::SelectRows);
    frmFiles->lvView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabOrder(btnSplash, frmFiles->lvView);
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

    acOpen = new QAction(ilImages->GetIcon(3), QStringLiteral("&Settings"), this);
    acExit = new QAction(ilImages->GetIcon(0), QStringLiteral("&Exit"), this);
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
// window manager maps the window meanwhile.
void TfmMain::SetUpTray() {
    // In the order the stored form gives them: Visible before HookWindow, so
    // the hook on this window is installed.
    trayIcon = new TRuvoTrayIcon(this);
    trayIcon->BeginLoading();
    trayIcon->SetVisible(true);
    trayIcon->SetHint(QStringLiteral("Halvorix"));
    trayIcon->SetPopupMenu(pmMain);
    trayIcon->SetHide(true);
    trayIcon->RestoreOn = imNone;
    trayIcon->PopupMenuOn = imRightClickUp;
    trayIcon->SetIcons(ilImages);
    trayIcon->SetIconIndex(kTrayIconIndex);
    trayIcon->HookWindow = false;
    trayIcon->Loaded();
    if (FPause->IsPaused()) PauseChanged();
    trayIcon->OnMinimize = [this](QObject *) { trayIconMinimize(); };
    trayIcon->OnRestore = [this](QObject *) { trayIconRestore(); };
    trayIcon->OnDblClick = [this](QObject *) { trayIconDblClick(); };
}

void TfmMain::FormCreate() {
    FillPeriodList(cbSplashPeriod);
    FillSortOrderList(cbSortingOrder);
    Assign(*CreateStoredSettings());
    ShowAutoStartMode();
    // A change event may have made the working copy while the values were loaded.
    if (FWorkingSettings) FWorkingSettings->Assign(*this);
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
    for (const TPeriodEntry &entry : kSortOrders)
        AddComboItem(combo, QString::fromLatin1(entry.text), entry.seconds);
}

std::unique_ptr<TPersistentSettings> TfmMain::CreateStoredSettings() {
    return std::make_unique<TPersistentSettings>(SettingsKeyPath);
}

void TfmMain::SaveSettings() { CreateStoredSettings()->Assign(*this); }

TImagesViewer &TfmMain::GetViewer() {
    if (!FViewer) {
        FViewerPictures = std::make_unique<TCataloguePictures>();
        FViewer = std::make_unique<TImagesViewer>(*FViewerPictures);
        FViewer->SetAlpha(GetAlpha());
    }
    return *FViewer;
}

TMemoSettings &TfmMain::GetWorkingSettings() {
    if (!FWorkingSettings) {
        FWorkingSettings = std::make_unique<TMemoSettings>();
        FWorkingSettings->Assign(*this);
    }
    return *FWorkingSettings;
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
    if (!isVisible() || isMinimized()) RescheduleSplash();
    FSettingsSaver->Changed();
}

void TfmMain::edSplashTimeExit() { edSplashTime->setText(QString::number(GetTime())); }

bool TfmMain::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edSplashTime && event->type() == QEvent::FocusOut) edSplashTimeExit();
    // Input reaches a window minimised without a tray only where the window
    // manager left it on the screen (weston's does): the user is back at it.
    if (watched == windowHandle() && !FHasTray && isMinimized() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        setWindowState(windowState() & ~Qt::WindowMinimized);
    return QWidget::eventFilter(watched, event);
}

// --- Preview ----------------------------------------------------------------

void TfmMain::ImageSelected(TImageListItem *entry) {
    FPendingImage = entry;
    FSelectTime = Now();
}

void TfmMain::ImageRemoved(TImageListItem *entry) {
    if (!entry) return;
    if (entry == FPendingImage) FPendingImage = nullptr;
    if (entry == FTestSplashImage) FTestSplashImage = nullptr;
    if (entry == FPreviewImage) {
        FPreviewImage = nullptr;
        imgPreview->hide();
    }
}

void TfmMain::ViewImage(TImageListItem *entry) {
    if (entry && entry->IsValid()) GetViewer().ShowImage(entry->FileName);
    // The settings window comes to the front in every case.
    raise();
    activateWindow();
}

void TfmMain::PreviewStep() {
    if (!FPendingImage || SecondsSince(FSelectTime) < kPreviewDelaySeconds || FPreviewDecoder.IsBusy()) return;
    FPreviewImage = FPendingImage;
    FPendingImage = nullptr;
    imgPreview->setVisible(FPreviewImage->IsValid());
    // Decoded on a worker: a big photo would stall the window.
    ++FPreviewDecodes;
    FPreviewDecoder.Start(FPreviewImage->FileName);
}

void TfmMain::PreviewDecoded(const std::string &path, const TGraphic *picture) {
    // The entry may have been removed, or another one previewed, meanwhile.
    if (!FPreviewImage || FPreviewImage->FileName != path) return;
    if (!picture) {
        FPreviewImage->NoteDecodeFailed();
        imgPreview->hide();
        return;
    }
    FPreviewDecodedSize = QSize(picture->Width(), picture->Height());
    imgPreview->setPixmap(QPixmap::fromImage(FPreviewDecoder.Fitted()));
    imgPreview->show();
}

// The preview holds only a reduced copy, so the picture is decoded in full on a
// worker and splashed when it is ready. A click meanwhile starts nothing more.
void TfmMain::btnSplashClick() {
    if (!FPreviewImage || imgPreview->isHidden() || FTestSplashDecoder.IsBusy()) return;
    FTestSplashImage = FPreviewImage;
    ++FTestSplashDecodes;
    FTestSplashDecoder.Start(FPreviewImage->FileName);
}

void TfmMain::TestSplashDecoded(const std::string &path, const TGraphic *picture) {
    // Splashed only while the preview still shows the picture clicked for: it
    // may have been removed, or another one previewed, meanwhile.
    TImageListItem *clicked = std::exchange(FTestSplashImage, nullptr);
    const bool stillPreviewed = clicked && clicked == FPreviewImage;
    if (!picture) {
        // Found again by its path: the entry clicked for may be gone.
        if (TImageListItem *entry = GetFactory()->GetImagesList()->Find(path))
            entry->NoteDecodeFailed();
        // The picture can no longer be decoded, so it is no longer previewed.
        if (stillPreviewed) imgPreview->hide();
        return;
    }
    if (stillPreviewed && !imgPreview->isHidden()) SplashPicture(*picture);
}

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

void TfmMain::SessionSaves() {
    // A checkpoint, or a logout that may still be called off: the program goes
    // on. If the session does end, its manager's Die quits the application.
    FSettingsSaver->Flush();
    SaveSettings();
    frmFiles->ListFileSaver().Flush();
}

void TfmMain::HideToTray() {
    if (!FHasTray) {
        // Nowhere to hide in: the taskbar button is the way back. A window
        // coming out of hiding (started hidden, or its tray went) is placed first.
        if (isHidden()) CentreInWorkArea();
        showMinimized();  // nothing when it is already
    } else {
        // Hidden only: a minimised state given to an unmapped window makes Qt's
        // X11 platform map it again, iconified, with a taskbar button.
        NoteFrame();
        move(HiddenWindowPos, HiddenWindowPos);
        hide();
    }
    GetViewer().CloseAll();
    RescheduleSplash();
}

void TfmMain::RestoreFromTray() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible()) show();
    raise();
    activateWindow();
}

// The window manager's frame around the window, noted while it is mapped (a
// hidden window has none to ask for): Qt's own guess may be off by a title bar.
bool TfmMain::GetFramedRect(QRect &outer) {
    TScreenRect rect;
    if (!isVisible() || !windowHandle() || !GetDesktop().GetWindowRect(TNativeWindow(winId()), rect))
        return false;
    outer = QRect(rect.left, rect.top, rect.width, rect.height);
    return true;
}

void TfmMain::NoteFrame() {
    QRect outer;
    if (!GetFramedRect(outer)) return;
    const QRect client = geometry();
    if (!outer.contains(client)) return;
    FFrame = QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                      outer.bottom() - client.bottom());
}

// Centred in the work area with the window manager's frame.
void TfmMain::CentreInWorkArea() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    NoteFrame();
    const QRect area = screen->availableGeometry();
    const QSize outer = size().grownBy(FFrame);
    const QPoint corner(area.x() + (area.width() - outer.width()) / 2,
                        area.y() + (area.height() - outer.height()) / 2);
    // A window's position is its frame's corner (before the first show, when
    // the frame is not known yet, the client's). Qt does not always know the
    // frame when the window is mapped again, so the place is checked once the
    // window manager has framed it, and corrected by the difference.
    move(corner);
    FWantedCorner = corner;
    QTimer::singleShot(kPlaceCheckMs, this, &TfmMain::CorrectPlace);
}

void TfmMain::CorrectPlace() {
    QRect outer;
    if (!FWantedCorner || !GetFramedRect(outer)) return;
    const QPoint off = *FWantedCorner - outer.topLeft();
    FWantedCorner.reset();
    if (!off.isNull()) move(pos() + off);
}

void TfmMain::acOpenExecute() {
    CentreInWorkArea();
    RestoreFromTray();
}

void TfmMain::trayIconDblClick() { acOpen->trigger(); }

void TfmMain::trayIconMinimize() {
    if (FHasTray) HideToTray();
}

void TfmMain::trayIconRestore() { acOpenExecute(); }

void TfmMain::pmMainPopup() {
    acAutoStart->setChecked(IsAutoStartOn());
    // A pause that has just ended takes its "Resume" with it.
    acResume->setVisible(FPause->IsPaused());
}

void TfmMain::acPauseShortExecute() { FPause->PauseFor(kShortPauseSeconds); }

void TfmMain::acPauseHourExecute() { FPause->PauseFor(kHourPauseSeconds); }

void TfmMain::acPauseTomorrowExecute() { FPause->PauseUntilMorning(); }

void TfmMain::acResumeExecute() { FPause->Resume(); }

void TfmMain::PauseChanged() {
    const bool paused = FPause->IsPaused();
    acResume->setVisible(paused);
    if (trayIcon) trayIcon->SetIconIndex(paused ? kPausedIconIndex : kTrayIconIndex);
    RescheduleSplash();
}

void TfmMain::acAutoStartExecute() { SetAutoStart(!IsAutoStartOn()); }

void TfmMain::cbAutoStartChange() { SetAutoStart(cbAutoStart->currentIndex() == 0); }

bool TfmMain::IsAutoStartOn() { return IsInRun(AutoStartValueName, true); }

void TfmMain::SetAutoStart(bool on) {
    SetRunEntry(AutoStartValueName, on, "", true);
    ShowAutoStartMode();
}

int TfmMain::GetAutoStartIndex() { return IsAutoStartOn() ? 0 : 1; }

void TfmMain::ShowAutoStartMode() { cbAutoStart->setCurrentIndex(GetAutoStartIndex()); }

void TfmMain::SetTrayAvailable(std::optional<bool> available) {
    FTrayOverride = available;
    FollowTray();
}

// A tray may appear or go while the program runs (a panel restarted, an
// extension switched on). Without one the window minimises to the taskbar and
// has a button there; with one it hides in the tray and has none.
void TfmMain::FollowTray() {
    const bool has = FTrayOverride ? *FTrayOverride : QSystemTrayIcon::isSystemTrayAvailable();
    if (has == FHasTray) return;
    FHasTray = has;
    ShowTaskbarButton();
    // The tray's hook undoes a minimise, which without a tray is the way to hide.
    trayIcon->HookWindow = true;
    trayIcon->SetVisible(has);
    trayIcon->HookWindow = false;
    if (has && isMinimized()) HideToTray();
    // Hidden in a tray that went, the window would have no way back.
    if (!has && FCreated && isHidden()) HideToTray();
}

void TfmMain::ShowTaskbarButton() {
    if (!windowHandle()) return;
    GetDesktop().SetTaskbarButton(TNativeWindow(winId()), !FHasTray);
}

void TfmMain::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Minimised without a tray counts as hidden for splashing.
    if (event->type() == QEvent::WindowStateChange && !FHasTray) FollowVisibility();
}

TDesktop &TfmMain::GetDesktop() {
    if (!FDesktop) FDesktop = CreateDesktop();
    return *FDesktop;
}

// --- Placement and launch --------------------------------------------------

QPoint TfmMain::CalcSplashPosition(const TGraphic &picture) {
    const int8_t code = GetWorkingSettings().GetPosition();
    std::optional<QRect> foreground;
    bool foregroundMayBeHidden = false;
    if (!IsScreenPosition(code)) {
        TDesktop &desktop = GetDesktop();
        TScreenRect rect;
        const TNativeWindow window = desktop.GetForegroundWindow();
        if (window && desktop.GetWindowRect(window, rect))
            foreground = QRect(rect.left, rect.top, rect.width, rect.height);
        else
            foregroundMayBeHidden = desktop.ForegroundMayBeHidden();
    }
    const QRect area = SplashArea(code, PrimaryScreenPixels(), foreground, foregroundMayBeHidden);
    return PlaceInArea(area, QSize(picture.Width(), picture.Height()), code);
}

void TfmMain::SplashPicture(const TGraphic &picture) {
    TDesktop &desktop = GetDesktop();
    auto *splash = new TfmSplash(desktop.GetOpacityBlending());  // frees itself when its time is up
    const TNativeWindow foreground = desktop.GetForegroundWindow();
    const QPoint point = CalcSplashPosition(picture);
    const TMemoSettings &settings = GetWorkingSettings();
    splash->SetupSplash(picture, uint8_t(settings.GetAlpha() & 0xff), settings.GetTime(), point);
    splash->show();
    desktop.SetForegroundWindow(foreground);
}

// --- Scheduling -----------------------------------------------------------

bool TfmMain::IsSplashingActive() {
    return (!isVisible() || isMinimized()) && GetWorkingSettings().GetPeriod() > 0;
}

void TfmMain::tmPreviewTimer() {
    PreviewStep();
    ScheduleStep();
    btnSplash->setEnabled(!imgPreview->isHidden());
}

void TfmMain::ScheduleStep() {
    if (!IsSplashingActive() || FPause->IsPaused()) return;
    const int32_t period = GetWorkingSettings().GetPeriod();
    if (SecondsSince(LastDueTime()) <= period || Now() < FRetryTime) return;
    // A bad moment (a full-screen window, a locked screen, do not disturb): this
    // one is skipped, and the next falls due a period later. "Test Splash" comes
    // another way and is not kept back.
    FSkipReason = FQuiet->Reason();
    if (FSkipReason != TQuietReason::None) {
        FSkipTime = Now();
        return;
    }
    SplashNextPicture();
    // The catalogue was empty: while the window is hidden nothing can add to
    // it, so it is looked at again a period later rather than at every tick.
    if (!FDecoder.IsBusy()) FRetryTime = Now() + period / kSecondsPerDay;
}

void TfmMain::SplashNextPicture() {
    if (FDecoder.IsBusy()) return;
    TImagesList *list = GetFactory()->GetImagesList();
    const int n = list->GetCount();
    if (n == 0) return;
    ++FSplashCount;
    TImageListItem *entry = list->GetOrderedItem(FSplashCount % n);
    FAttemptTime = Now();
    FDecodeDropped = false;
    FDecoder.Start(entry->FileName);
}

void TfmMain::PictureDecoded(const std::string &path, const TGraphic *picture) {
    // The entry is found again by its path: it may have been removed, or the
    // list cleared, while its picture was being decoded.
    TImageListItem *entry = FDecodeDropped ? nullptr : GetFactory()->GetImagesList()->Find(path);
    // Paused, or told by the bus to keep quiet, while the picture was decoded (a
    // big one takes a while; at start-up the bus has not answered yet when the
    // first one falls due): it counts as skipped at the moment it fell due.
    if (entry && picture && (FPause->IsPaused() || FQuiet->HeldReason() != TQuietReason::None)) {
        FSkipReason = FQuiet->HeldReason();
        FSkipTime = FAttemptTime;
    } else if (entry && picture) {
        FLastSplashTime = Now();
        SplashPicture(*picture);
    } else {
        if (entry) entry->NoteDecodeFailed();
        FRetryTime = FAttemptTime + kRetrySeconds / kSecondsPerDay;
    }
    RescheduleSplash();
}

// When the scheduling step will next act: just more than the period after the
// last splash, or the retry time when that is later. The timer waits on the
// monotonic clock, the step decides on Now(); the margin covers the rounding
// of time stamps (under a microsecond).
TDateTime TfmMain::NextSplashDue() {
    const double period = GetWorkingSettings().GetPeriod();
    return std::max(LastDueTime() + period / kSecondsPerDay, FRetryTime) + kDueMarginSeconds / kSecondsPerDay;
}

// While paused, or while the bus says to keep quiet, no timer waits: the pause
// and the bus tell when that ends.
void TfmMain::RescheduleSplash() {
    tmSplashDue.Stop();
    if (IsSplashingActive() && !FDecoder.IsBusy() && !FPause->IsPaused() &&
        FQuiet->HeldReason() == TQuietReason::None) {
        const double wait = std::clamp(SecondsBetween(NextSplashDue(), Now()), 0.0, 1e9);
        tmSplashDue.Start(qint64(wait * 1e9));
    }
    UpdateHint();
}

void TfmMain::QuietChanged() {
    if (FQuiet->HeldReason() != TQuietReason::None) {
        if (FQuietSince == 0.0) FQuietSince = Now();
    } else if (FQuietSince != 0.0) {
        SkipDueWhileQuiet();
        FQuietSince = 0.0;
    }
    RescheduleSplash();
}

void TfmMain::SkipDueWhileQuiet() {
    const double period = GetWorkingSettings().GetPeriod();
    if (!IsSplashingActive() || FPause->IsPaused() || period <= 0) return;
    // The first splash that fell due while it held, then one each period.
    const TDateTime first = std::max(NextSplashDue(), FQuietSince);
    if (first > Now()) return;
    FSkipTime = first + std::floor(SecondsBetween(Now(), first) / period) * period / kSecondsPerDay;
}

void TfmMain::UpdateHint() {
    if (!trayIcon) return;
    TTrayState state;
    state.windowShown = isVisible() && !isMinimized();
    if (!state.windowShown) {
        // A picture on its way: the hint changes when its splash is shown.
        if (FDecoder.IsBusy()) return;
        state.pausedUntil = FPause->Until();
        state.splashing = GetWorkingSettings().GetPeriod() > 0;
        state.listEmpty = GetFactory()->GetImagesList()->GetCount() == 0;
        state.quiet = FQuiet->HeldReason() != TQuietReason::None ? FQuiet->HeldReason() : FSkipReason;
        state.nextSplash = NextSplashDue();
    }
    trayIcon->SetHint(TrayHintText(state));
}

void TfmMain::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Set before the map, which Qt's connection sends after it.
    ShowTaskbarButton();
    // A window minimised without a tray and restored by the window manager
    // would otherwise come up minimised when it is shown again.
    if (!isMinimized()) GetDesktop().SetShowsNormal(TNativeWindow(winId()));
    if (QWindow *window = windowHandle()) window->installEventFilter(this);  // installed again, it replaces itself
    FormShow();
    FollowVisibility();
}

void TfmMain::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    FollowVisibility();
}

// Shown, the window runs its 100 ms timer, and a picture still being decoded
// for a splash is dropped. Hidden, it waits for the next splash, looking at once.
void TfmMain::FollowVisibility() {
    if (isVisible() && !isMinimized()) {
        tmSplashDue.Stop();
        FDecodeDropped = true;
        FSkipReason = TQuietReason::None;
        if (!tmPreview.isActive()) tmPreview.start();
        UpdateHint();
    } else {
        tmPreview.stop();
        FRetryTime = 0.0;
        RescheduleSplash();
    }
}
