// The geotag commands (the shown picture's GPS position as the query of the
// map pages) and the folder watch that opens each new MPO file arriving in
// the shown picture's folder.
#pragma once

#include <QFileSystemWatcher>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

#include "formats/gps_position.h"

namespace lentiva {

class CommandBus;
class MainFrame;
class UiPort;
struct FrameState;

// "?Geox=%s%d.%07d&Geoy=%s%d.%07d" (latitude, then longitude); "" without
// a position (either sign 0).
std::string GeotagQuery(const GpsPosition& position);

// What the map windows load: the page address with the query, and the shown
// pair's files.
struct GeotagTarget {
  std::string geotagMapUrl;
  std::string geotagLeftImagePath, geotagRightImagePath;
};
GeotagTarget& geotagTarget();

// The map pages (the geotag dialog's, the earth viewer's).
inline constexpr const char* kGeotagPage = "qrc:/map/geotag.html";
inline constexpr const char* kEarthPage = "qrc:/map/earth.html";

// Reads the left picture's position (exiftool, then its Exif data) and sets
// geotagTarget() for the page of command 2248 or 2250.
void ReadGeotagPosition(int command);

// The folder watch: on, it counts the MPO files of the shown picture's folder;
// a change in the folder is looked at once it has been quiet for 300 ms, and
// the last new MPO in list order, once its size is stable, is opened with
// `open` (its path). Files that were there, or deletions, open nothing.
class FolderWatch {
 public:
  explicit FolderWatch(std::function<void(const std::string& path)> open);
  bool Start(const std::string& folder);
  void Stop();
  bool active() const { return active_; }
  const std::string& folder() const { return folder_; }
  // One look at the folder (the settle timer's tick).
  void Look();

 private:
  std::function<void(const std::string&)> open_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  bool active_ = false;
  bool opening_ = false;
  std::string folder_;
  int eyeFiLastCount = 0;
  std::map<std::string, bool> known_;  // lower-cased names seen
  std::string pending_;               // a new file whose size is still changing
  long long pendingSize_ = -1;
};

// The map windows live above the shell (they need the web engine); the
// application installs them here. Without them 2246/2249 ask the UI port.
struct GeotagWindowHooks {
  std::function<void(MainFrame& frame)> openGeotagDialog;  // modal over the frame
  std::function<void(MainFrame& frame)> openMapWindow;
  std::function<bool()> raiseMapWindow;                    // true when it was open
};
GeotagWindowHooks& geotagWindowHooks();

// What the commands take of the frame.
struct GeotagHost {
  MainFrame* frame = nullptr;  // handed to the map windows
  UiPort* ui = nullptr;
  FrameState* state = nullptr;
};

// Gives `bus` 2246, 2248, 2249, 2250 and 2269. Returns the folder watch's
// stop, for the frame's close to call with its other timers.
std::function<void()> InstallGeotagCommands(CommandBus& bus, GeotagHost host);

// Runs 2269 (the folder watch on or off) for the frame's state.
void ToggleFolderWatch(UiPort& ui, FolderWatch& watch);

}  // namespace lentiva
