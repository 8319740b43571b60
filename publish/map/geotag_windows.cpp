/*
 * Shows a web map page in two windows: a modal dialog that edits the geographic data of the shown
 * picture, and a free-standing window that can also capture the map as a pair of images. Each
 * window builds its controls and a MapView, then fills a host with lambdas and gives it to a model
 * that takes the decisions. Clicks go to the model, and its addresses come back through the host
 * to the view, which holds them until the page has loaded. Picked coordinates return later,
 * through a callback. Two static weak pointers remember the open windows for the openers, the
 * hooks and the shutdown.
 */
#include "publish/map/geotag_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "core/settings.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/files/next_picture.h"
#include "shell/base/command_bus.h"
#include "shell/frame/frame_shutdown.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/state/shell_state.h"
#include "shell/system/geotag_commands.h"

namespace lentiva {
namespace {

// A QPointer empties itself when its widget is destroyed, so a window closed by any route leaves
// no stale pointer here.
QPointer<GeotagDialog>& dialogSlot() {
  static QPointer<GeotagDialog> dialog;
  return dialog;
}
QPointer<MapWindow>& mapSlot() {
  static QPointer<MapWindow> window;
  return window;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Turns text into a quoted, escaped literal that can be pasted into a script call. The text is
// wrapped in a one-element array and the two brackets are cut off again: a"b becomes ["a\"b"],
// then "a\"b" with its quotes.
std::string JsonString(const std::string& text) {
  QByteArray json = QJsonDocument(QJsonArray{Q(text)}).toJson(QJsonDocument::Compact);
  return json.mid(1, json.size() - 2).toStdString();
}

QPushButton* Button(QWidget* parent, const char* text, std::map<int, QWidget*>& controls, int id) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  // In a QDialog an auto-default button would take the Return key. Return must stay free for the
  // search field, which is connected to its own button.
  b->setAutoDefault(false);
  controls[id] = b;
  return b;
}

void Place(QWidget* w, int x, int y, int width, int height) { w->setGeometry(x, y, width, height); }

}  // namespace

// ---- the view

MapView::MapView(QWidget* parent) : QObject(parent), page_(CreateMapWebPage(parent)) {
  // Without a page a plain widget stands in, so the windows can place and focus widget() without
  // testing for null.
  widget_ = page_ ? page_->widget() : new QWidget(parent);
  if (!page_) return;
  page_->onLoadStarted = [this] { loaded_ = false; };
  page_->onLoadFinished = [this](bool ok) {
    // Set after a failed load too: the waiting commands are then run and dropped rather than kept
    // for ever, and loadOk_ tells the two outcomes apart.
    loaded_ = true;
    loadOk_ = ok;
    // The tile and search addresses of the settings, when set.
    std::string tiles, search;
    ReadSettingString("MapTileUrl", tiles);
    ReadSettingString("MapSearchUrl", search);
    // Sent before the waiting commands, so that a queued one already finds these addresses in the
    // page. When only one is set, the other goes out as an empty string.
    if (!tiles.empty() || !search.empty()) RunScript("setProviders(" + JsonString(tiles) + "," + JsonString(search) + ");");
    std::vector<std::string> waiting;
    // The queue is emptied before its scripts run, so a command queued meanwhile goes into a fresh
    // list and cannot disturb the loop.
    waiting.swap(waiting_);
    for (const std::string& script : waiting) RunScript(script);
    if (onLoaded) onLoaded(ok);
  };
}

MapView::~MapView() = default;

void MapView::RunScript(const std::string& script) {
  if (page_) page_->RunJavaScript(Q(script), {});
}

void MapView::Load(const std::string& url) {
  // Cleared here without waiting for the engine to report the start, so a Navigate straight after
  // Load is queued and not run in the old page.
  loaded_ = false;
  if (page_) page_->SetUrl(Q(url));
}

void MapView::Navigate(const std::string& address) {
  const std::string script = ScriptOfAddress(address);
  // An address that yields no script is dropped silently.
  if (script.empty()) return;
  if (!loaded_) {
    waiting_.push_back(script);
    return;
  }
  RunScript(script);
}

// Does not wait for the load as Navigate does: the script runs in whatever the page holds now.
// Without a page `done` is not called at all, so callers must not count on an answer.
void MapView::Evaluate(const std::string& script, std::function<void(const std::string&)> done) {
  if (!page_) return;
  page_->RunJavaScript(Q(script), [done = std::move(done)](const QVariant& v) { done(v.toString().toStdString()); });
}

void MapView::ReadPicked(std::function<void(const std::string&)> done) {
  Evaluate("(function(){var e=document.getElementById('datalatlon');return e?e.innerHTML:'';})()", std::move(done));
}

// ---- the geotag dialog

GeotagDialog::GeotagDialog(MainFrame* frame, QWidget* owner) : QDialog(owner), frame_(frame) {
  setWindowTitle(QString::fromUtf8("Montre/Édite les infos géographiques"));
  setWindowModality(Qt::WindowModal);
  resize(900, 700);
  QPushButton* write = Button(this, "Écrire les infos géo dans le fichier affiché", controls_, kWriteButton);
  QPushButton* close = Button(this, "FERMER", controls_, kCloseButton);
  QPushButton* next = Button(this, "Image Suiv.", controls_, kNextButton);
  QPushButton* previous = Button(this, "Image Préc.", controls_, kPreviousButton);
  QPushButton* remove = Button(this, "Supprimer les infos géo", controls_, kDeleteButton);
  QPushButton* exif = Button(this, "Montrer EXIF", controls_, kShowExifButton);
  QPushButton* find = Button(this, "Rechercher", controls_, kSearchButton);
  search_ = new QLineEdit(this);
  search_->setMaxLength(128);
  controls_[kSearchEdit] = search_;
  Place(write, 8, 4, 300, 24);
  Place(remove, 316, 4, 170, 24);
  Place(exif, 494, 4, 110, 24);
  Place(previous, 612, 4, 100, 24);
  Place(next, 720, 4, 100, 24);
  Place(close, 828, 4, 64, 24);
  Place(search_, 8, 30, 300, 24);
  Place(find, 316, 30, 100, 24);
  // An explicit hide() outlasts the showing of the dialog; the button appears once the model asks
  // for it through host.showControl.
  remove->hide();

  view_ = new MapView(this);
  view_->widget()->setObjectName("map");
  controls_[kMapView] = view_->widget();
  GeotagDialogHost host;
  // The host's lambdas hold `this` and use view_, so the view is made before the model, and the
  // model is a member that dies with the dialog.
  host.navigate = [this](const std::string& a) { view_->Navigate(a); };
  host.setTitle = [this](const std::string& t) { setWindowTitle(Q(t)); };
  host.showControl = [this](int id, bool shown) {
    if (QWidget* w = control(id)) w->setVisible(shown);
  };
  host.ask = [this](const std::string& text, const std::string& caption, unsigned flags) {
    return platform::MessageBox(platform::ToWindowRef(this), text, caption, flags);
  };
  host.sendFrame = [this](int id) {
    if (frame_) frame_->bus().Send(id);
  };
  model_ = std::make_unique<GeotagDialogModel>(std::move(host));

  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(write, &QPushButton::clicked, this, [this] {
    // The page answers later, perhaps when the dialog is already gone. The QPointer is then null
    // and the answer is dropped.
    view_->ReadPicked([self = QPointer<GeotagDialog>(this)](const std::string& text) {
      if (self) self->model_->WritePicked(text);
    });
  });
  connect(next, &QPushButton::clicked, this, [this] { model_->Step(2069); });
  connect(previous, &QPushButton::clicked, this, [this] { model_->Step(2070); });
  connect(remove, &QPushButton::clicked, this, [this] { model_->DeleteGps(); });
  connect(exif, &QPushButton::clicked, this, [this] { model_->ShowExif(); });
  connect(find, &QPushButton::clicked, this, [this] { model_->Search(search_->text().toStdString()); });
  connect(search_, &QLineEdit::returnPressed, find, &QPushButton::click);

  // Open may already navigate: nothing is loaded yet, so such commands wait in the view until the
  // page of the returned address is ready.
  const std::string url = model_->Open();
  view_->Load(url);
  view_->widget()->setFocus();
}

GeotagDialog::~GeotagDialog() = default;

QWidget* GeotagDialog::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void GeotagDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The view takes all the room below the two rows of controls: 900 x 700 gives 884 x 642 at (8,
  // 58). The resize() in the constructor sends no event while the dialog is hidden, so view_ is
  // set by the time this runs.
  view_->widget()->setGeometry(8, 58, std::max(1, width() - 16), std::max(1, height() - 58));
}

// ---- the map window

MapWindow::MapWindow(MainFrame* frame) : QWidget(nullptr), frame_(frame) {
  // The window has no parent and belongs to itself: closing it deletes it, which also empties
  // mapSlot().
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Montre/Édite les infos géographiques"));
  resize(1000, 700);
  search_ = new QLineEdit(this);
  search_->setMaxLength(128);
  controls_[kSearchEdit] = search_;
  QPushButton* find = Button(this, "Rechercher", controls_, kSearchButton);
  QPushButton* capture = Button(this, "L", controls_, kCaptureButton);
  auto* one = new QLabel("1 /", this);
  shift_ = new QLineEdit(QString::number(mapWindowState().mapStereoShift), this);
  shift_->setMaxLength(6);
  controls_[kShiftEdit] = shift_;
  QPushButton* nav = Button(this, "Montre/cache Nav.", controls_, kNavigationButton);
  QPushButton* google = Button(this, "Google Maps", controls_, kGoogleMapsButton);
  QPushButton* close = Button(this, "FERMER", controls_, kCloseButton);
  Place(search_, 8, 4, 260, 24);
  Place(find, 272, 4, 100, 24);
  Place(capture, 380, 4, 40, 24);
  Place(one, 426, 4, 24, 24);
  Place(shift_, 452, 4, 50, 24);
  Place(nav, 510, 4, 150, 24);
  Place(google, 668, 4, 110, 24);
  Place(close, 786, 4, 70, 24);

  view_ = new MapView(this);
  controls_[kMapView] = view_->widget();
  MapWindowHost host;
  host.navigate = [this](const std::string& a) { view_->Navigate(a); };
  host.setCaptureText = [capture](const std::string& t) { capture->setText(Q(t)); };
  host.grabView = [this] { return view_->widget()->grab().toImage(); };
  host.pastePair = [this] {
    // The pair reaches the clipboard even without a frame; only the pasting into the program needs
    // one.
    QGuiApplication::clipboard()->setImage(model_->pair());
    if (!frame_) return;
    // The pair is pasted side by side and aligned, whatever the open layout.
    FrameState& f = frame_->state();
    const int layout = f.startLayout;
    // The layout is overridden just for the paste command and put back after it, so the command
    // has to do its work inside Send.
    f.startLayout = 0;
    shell().autoAlignMode = 20;
    frame_->bus().Send(2056);
    f.startLayout = layout;
    frame_->raise();
    frame_->activateWindow();
  };
  host.geotagDialogOpen = [] { return !dialogSlot().isNull(); };
  host.moveGeotagDialog = [] {
    if (GeotagDialog* d = dialogSlot()) {
      d->MoveToPicked();
      d->raise();
      d->activateWindow();
    }
  };
  // Opened after the page's answer has returned, not inside it.
  host.openGeotagDialog = [this] {
    // The lambda captures the frame and not the window, which may be closed before the timer
    // fires. As the timer's context, the frame also cancels the call if it is destroyed first.
    QTimer::singleShot(0, frame_, [frame = frame_] { OpenGeotagEditDialog(frame, frame); });
  };
  model_ = std::make_unique<MapWindowModel>(std::move(host));

  connect(find, &QPushButton::clicked, this, [this] { model_->Search(search_->text().toStdString()); });
  connect(search_, &QLineEdit::returnPressed, find, &QPushButton::click);
  connect(capture, &QPushButton::clicked, this, &MapWindow::Capture);
  connect(nav, &QPushButton::clicked, this, [this] { model_->ToggleNavigation(); });
  connect(google, &QPushButton::clicked, this, [this] {
    view_->ReadPicked([self = QPointer<MapWindow>(this)](const std::string& text) {
      if (self) self->model_->GoogleMaps(text);
    });
  });
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  view_->Load(geotagTarget().geotagMapUrl);
  // Must follow Load, which marks the page as not loaded: the command then waits and hides the
  // navigation in the finished page.
  if (!mapWindowState().mapNavigationShown) view_->Navigate(kHideNavAddress);
  view_->widget()->setFocus();
}

MapWindow::~MapWindow() = default;

QWidget* MapWindow::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void MapWindow::Capture() {
  // The box appears only when the model refuses and no capture is under way; a refusal in the
  // middle of a capture stays silent.
  if (!model_->Capture(shift_->text().toStdString()) && !model_->capturing())
    platform::MessageBox(platform::ToWindowRef(this), "La carte est trop petite pour une capture.",
                         "Montre/Édite les infos géographiques", platform::MB_OK | platform::MB_ICONWARNING);
}

void MapWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->widget()->setGeometry(8, 32, std::max(1, width() - 16), std::max(1, height() - 32));
}

void MapWindow::closeEvent(QCloseEvent* event) {
  // A capture begun is finished: its pair still reaches the program.
  if (model_->capturing()) Capture();
  event->accept();
}

void MapWindow::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget, unlike a QDialog, does not close on Escape. Going through close() runs
  // closeEvent, so a begun capture is finished here as well.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- opening

namespace {
// A window without its map has nothing to show or pick: it closes at once,
// and the user learns why.
void NoBrowser(QWidget* owner) {
  platform::MessageBox(owner ? platform::ToWindowRef(owner) : nullptr,
                       "Le navigateur web intégré (module lentiva-map-engine) ne peut pas être chargé : "
                       "la carte ne peut pas s'afficher.",
                       LoadResString(2515), platform::MB_OK | platform::MB_ICONWARNING);
}
}  // namespace

void OpenGeotagEditDialog(MainFrame* frame, QWidget* owner) {
  // The open dialog is modal over its owner, so a second request makes no new one.
  if (dialogSlot()) {
    if (owner) {
      owner->raise();
      owner->activateWindow();
    }
    return;
  }
  GeotagDialog dialog(frame, owner);
  // Checked before the slot and the flag are set, so this early return has nothing to undo.
  if (!dialog.view().available()) return NoBrowser(owner);
  dialogSlot() = &dialog;
  slideShow().geotagEditOpen = 1;
  // Blocks in its own event loop until the dialog ends. Meanwhile the slot lets the hooks and the
  // map window reach this stack object; both marks are cleared before it is destroyed.
  dialog.exec();
  slideShow().geotagEditOpen = 0;
  dialogSlot() = nullptr;
}

MapWindow* OpenGeotagMapWindow(MainFrame* frame) {
  if (MapWindow* w = mapSlot()) {
    w->raise();
    w->activateWindow();
    return w;
  }
  auto* w = new MapWindow(frame);
  if (!w->view().available()) {
    // Not shown yet, so it is deleted directly; close handling and its capture step do not come
    // into play.
    delete w;
    NoBrowser(frame);
    return nullptr;
  }
  mapSlot() = w;
  w->showMaximized();
  return w;
}

GeotagDialog* openGeotagDialog() { return dialogSlot(); }
MapWindow* openMapWindow() { return mapSlot(); }

// reject() only ends the dialog's event loop; the dialog itself goes when OpenGeotagEditDialog
// returns. The map window is deleted without a close event, so a half-finished capture is dropped
// and nothing is pasted into a program that is ending.
void CloseGeotagWindows() {
  if (GeotagDialog* d = dialogSlot()) d->reject();
  if (MapWindow* w = mapSlot()) delete w;
}

// The hooks look the windows up in the slots at each call, so they can be installed before any
// window exists and need no renewal when one closes.
void InstallGeotagWindows() {
  GeotagWindowHooks& hooks = geotagWindowHooks();
  hooks.openGeotagDialog = [](MainFrame& frame) { OpenGeotagEditDialog(&frame, &frame); };
  hooks.openMapWindow = [](MainFrame& frame) { OpenGeotagMapWindow(&frame); };
  hooks.raiseMapWindow = [] {
    MapWindow* w = mapSlot();
    if (!w) return false;
    w->raise();
    w->activateWindow();
    return true;
  };
  // After a picture step the open dialog follows the new picture.
  nextPictureHooks().showGeotag = [] {
    if (GeotagDialog* d = dialogSlot()) d->Refresh();
  };
  shutdownHooks().closeMapViewer = [] { CloseGeotagWindows(); };
}

}  // namespace lentiva
