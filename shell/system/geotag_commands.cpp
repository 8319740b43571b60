/*
 * Answers the geotag commands and runs the folder watch. The read commands fill the shared
 * geotagTarget() from the left picture's position; the window commands send the matching read
 * command first and then open a window, through an installed hook or else the UI port. The watch
 * compares directory listings with the names it knows, waits for a new file's size to settle and
 * passes its path to a callback, which builds the image list and sends the open command on the
 * bus.
 */
#include "shell/system/geotag_commands.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/exiftool_runner.h"
#include "formats/file_lists.h"
#include "formats/file_properties.h"
#include "formats/image_comment.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/base/frame_state.h"
#include "shell/base/ui_port.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/ui_progress.h"

namespace lentiva {
namespace {

using namespace platform;

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Gives -1 for a missing path or anything but a regular file, so 0 means a file that exists and is
// still empty.
long long SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (long long)st.st_size : -1;
}

}  // namespace

// Coordinates are whole numbers in units of 1/10000000 degree, with the sign held apart. A
// latitude of 20500000 with sign -1 is written "-2.0500000": the division gives 2, the remainder
// 500000, and the padding to seven digits keeps its leading zero.
std::string GeotagQuery(const GpsPosition& p) {
  if (p.gpsLatitudeSign == 0 || p.gpsLongitudeSign == 0) return {};
  char text[96];
  std::snprintf(text, sizeof text, "?Geox=%s%d.%07d&Geoy=%s%d.%07d", p.gpsLatitudeSign < 0 ? "-" : "",
                p.gpsLatitude / 10000000, p.gpsLatitude % 10000000, p.gpsLongitudeSign < 0 ? "-" : "",
                p.gpsLongitude / 10000000, p.gpsLongitude % 10000000);
  return text;
}

GeotagTarget& geotagTarget() {
  static GeotagTarget target;
  return target;
}

GeotagWindowHooks& geotagWindowHooks() {
  static GeotagWindowHooks hooks;
  return hooks;
}

void ReadGeotagPosition(int command) {
  GpsPosition& gps = gpsPosition();
  // The position is shared, so the signs are cleared first; otherwise a picture without one would
  // show the place of the picture before it.
  gps.gpsLatitudeSign = gps.gpsLongitudeSign = 0;
  ImageSlot& left = *pairRecords().stereoPair.left;
  if (SizeOf(left.path) >= 0) {
    ReadGpsWithExiftool(ExiftoolParamsOf(shell()), left.path);
    // One missing sign is enough to try the file's own properties, since GeotagQuery needs both.
    if (gps.gpsLatitudeSign == 0 || gps.gpsLongitudeSign == 0) {
      ReadFileProperties(left.path, left.image.get(), left.sourceType, left.sourceBitCount, left.sourceWidth,
                         left.sourceHeight, left.comment, left.dasImageOffset);
      imageComment() = left.comment;
    }
  }
  GeotagTarget& t = geotagTarget();
  t.geotagMapUrl = std::string(command == 2248 ? kGeotagPage : kEarthPage) + GeotagQuery(gps);
  t.geotagLeftImagePath = left.path;
  t.geotagRightImagePath = pairRecords().stereoPair.right->path;
}

// Each directory change restarts the single-shot timer, so a burst of changes leads to one look,
// 300 ms after the last.
FolderWatch::FolderWatch(std::function<void(const std::string&)> open) : open_(std::move(open)) {
  settle_.setSingleShot(true);
  settle_.setInterval(300);
  QObject::connect(&settle_, &QTimer::timeout, [this] { Look(); });
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] {
    if (active_) settle_.start();
  });
}

// Ends a running watch first, even when the new folder is then refused. The files already there
// are recorded as known, so they are not opened.
bool FolderWatch::Start(const std::string& folder) {
  Stop();
  if (folder.empty() || !QFileInfo(QString::fromStdString(folder)).isDir()) return false;
  folder_ = folder;
  ImageFileList list;
  BuildFileList(folder_ + "/", ExtensionCategory::MpoOnly, list);
  eyeFiLastCount = list.count();
  known_.clear();
  for (const std::string& name : list.names) known_[Lower(name)] = true;
  pending_.clear();
  watcher_.addPath(QString::fromStdString(folder_));
  active_ = true;
  return true;
}

void FolderWatch::Stop() {
  settle_.stop();
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  active_ = false;
}

// A new file needs at least two looks. The first finds it with pendingSize_ -1, notes a size of,
// say, 5000 and starts the timer; if the next look reads 5000 again the file is opened, and if it
// reads 8000 the wait goes on.
void FolderWatch::Look() {
  if (!active_) return;
  // A picture still loading would be re-entered: look again afterwards.
  if (opening_) {
    settle_.start();
    return;
  }
  ImageFileList list;
  BuildFileList(folder_ + "/", ExtensionCategory::MpoOnly, list);
  std::string newest;
  for (const std::string& name : list.names)
    if (!known_.count(Lower(name))) newest = name;
  if (!newest.empty() && newest != pending_) {
    pending_ = newest;
    pendingSize_ = -1;
  }
  if (list.count() == eyeFiLastCount && pending_.empty()) return;
  eyeFiLastCount = list.count();
  if (pending_.empty()) {
    // Only deletions: the remaining names are the known ones.
    known_.clear();
    for (const std::string& name : list.names) known_[Lower(name)] = true;
    return;
  }
  std::string path = JoinPath(folder_, pending_);
  long long size = SizeOf(path);
  if (size <= 0 || size != pendingSize_) {
    // Still being written: wait until two looks see the same size.
    pendingSize_ = size;
    settle_.start();
    return;
  }
  // Every listed name becomes known, so of several files that arrived together one is opened and
  // the others are passed over.
  for (const std::string& name : list.names) known_[Lower(name)] = true;
  pending_.clear();
  // The callback may let timers run while it loads; the flag makes such a look postpone itself.
  opening_ = true;
  open_(path);
  opening_ = false;
}

void ToggleFolderWatch(UiPort& ui, FolderWatch& watch) {
  if (watch.active()) {
    watch.Stop();
    ui.MessageBox(LoadResString(2877), LoadResString(2878), MB_OK | MB_ICONWARNING);
    return;
  }
  // Nothing shown gives no folder to watch.
  std::string shown = pairRecords().stereoPair.left->loaded ? pairRecords().stereoPair.left->path : std::string();
  if (shown.empty() || shown[0] != '/') return;
  std::string folder = GetDirectoryPart(shown);
  // The watch adds its own slash when listing, so a trailing one is removed; the root "/" stays
  // whole.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!watch.Start(folder)) return;
  ui.MessageBox(LoadResString(2876), LoadResString(2878), MB_OK | MB_ICONWARNING);
}

// The handler owns the watch through a shared pointer. The bus and the host's frame state are used
// by the callback and must outlive the watch.
std::function<void()> InstallGeotagCommands(CommandBus& bus, GeotagHost host) {
  auto watch = std::make_shared<FolderWatch>([&bus, state = host.state](const std::string& path) {
    FrameState& f = *state;
    f.rightFileName = path;
    SetImageListPosition(shell(), BuildImageList(path, ExtensionCategory::MpoOnly));
    bus.Send(2058);
  });
  bus.SetOwnerHandler(CommandOwner::Geotag, [&bus, host, watch](int id, intptr_t) {
    switch (id) {
      case 2269: ToggleFolderWatch(*host.ui, *watch); break;
      case 2248:
      case 2250: ReadGeotagPosition(id); break;
      case 2246: {
        ScopedUiProgressTarget silent(UiProgressTarget::Silent);
        // Goes back through the bus to ReadGeotagPosition, so the target is filled before the
        // window opens. The silent progress target covers the reading and the opening.
        bus.Send(2248);
        if (const auto& open = geotagWindowHooks().openGeotagDialog)
          open(*host.frame);
        else
          host.ui->RunDialog("GEOTAG");
        break;
      }
      case 2249: {
        const GeotagWindowHooks& hooks = geotagWindowHooks();
        // A map window that is already open is brought forward, and the position is not read
        // again.
        if (hooks.raiseMapWindow && hooks.raiseMapWindow()) return;
        ScopedUiProgressTarget silent(UiProgressTarget::Silent);
        bus.Send(2250);
        if (hooks.openMapWindow)
          hooks.openMapWindow(*host.frame);
        else
          host.ui->RunDialog("GEOMAP");
        break;
      }
    }
  });
  // The weak pointer lets the stop be called after the handler and its watch are gone; it then
  // does nothing.
  return [weak = std::weak_ptr<FolderWatch>(watch)] {
    if (std::shared_ptr<FolderWatch> w = weak.lock()) w->Stop();
  };
}

}  // namespace lentiva
