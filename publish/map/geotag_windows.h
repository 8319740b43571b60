// The geotag dialog and the map window: the program's own map page in a web
// view, driven through publish/geotag_map.h.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "publish/geotag_map.h"
#include "publish/map/map_engine.h"

class QLineEdit;
class QPushButton;

namespace lentiva {

class MainFrame;

// The web view of both windows: a page of the web engine module (a private
// in-memory profile, no bridge and no local files), loaded with the first
// view; commands sent before the page has loaded wait for it. Without the
// module the view is an empty widget that never loads.
class MapView : public QObject {
 public:
  explicit MapView(QWidget* parent);
  ~MapView() override;
  QWidget* widget() const { return widget_; }
  void Load(const std::string& url);
  // Runs a "javascript:" address in the page.
  void Navigate(const std::string& address);
  // The inner text of "datalatlon", handed to `done` ("" without one).
  void ReadPicked(std::function<void(const std::string&)> done);
  // Runs a script, its result as text handed to `done`.
  void Evaluate(const std::string& script, std::function<void(const std::string&)> done);
  bool loaded() const { return loaded_; }
  bool loadOk() const { return loadOk_; }
  // Whether a web page could be made (the engine module is there).
  bool available() const { return page_ != nullptr; }

  // Called after each load (true when the page loaded).
  std::function<void(bool ok)> onLoaded;

 private:
  void RunScript(const std::string& script);

  std::unique_ptr<MapWebPage> page_;
  QWidget* widget_ = nullptr;
  bool loaded_ = false, loadOk_ = false;
  std::vector<std::string> waiting_;
};

class GeotagDialog : public QDialog {
 public:
  GeotagDialog(MainFrame* frame, QWidget* owner);
  ~GeotagDialog() override;
  GeotagDialogModel& model() { return *model_; }
  MapView& view() { return *view_; }
  QWidget* control(int id) const;
  void Refresh() { model_->Refresh(); }
  void MoveToPicked() { model_->MoveToPicked(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  MainFrame* frame_;
  MapView* view_;
  std::unique_ptr<GeotagDialogModel> model_;
  std::map<int, QWidget*> controls_;
  QLineEdit* search_ = nullptr;
};

class MapWindow : public QWidget {
 public:
  explicit MapWindow(MainFrame* frame);
  ~MapWindow() override;
  MapWindowModel& model() { return *model_; }
  MapView& view() { return *view_; }
  QWidget* control(int id) const;
  // 1010 as pressed.
  void Capture();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  MainFrame* frame_;
  MapView* view_;
  std::unique_ptr<MapWindowModel> model_;
  std::map<int, QWidget*> controls_;
  QLineEdit* search_ = nullptr;
  QLineEdit* shift_ = nullptr;
};

// OpenGeotagEditDialog: modal over `owner`; an open one only brings the frame forward.
// Without a web engine neither window stays: a box says why.
void OpenGeotagEditDialog(MainFrame* frame, QWidget* owner);
// OpenGeotagMapWindow: one window, maximised; an open one comes to the front.
MapWindow* OpenGeotagMapWindow(MainFrame* frame);
GeotagDialog* openGeotagDialog();
MapWindow* openMapWindow();
// Closes the map window (at the end of the program: no pasting).
void CloseGeotagWindows();

// Gives the frame's geotag commands, the picture steps and the shutdown these windows.
void InstallGeotagWindows();

}  // namespace lentiva
