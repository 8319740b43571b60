// What the geotag dialog and the map window do, without the web view: the
// texts of the map page's commands, the picked position read back from the
// page, writing and deleting GPS tags through exiftool, stepping through the
// pictures and the stereo capture's geometry. The windows (publish/map/) only
// run the page and forward buttons here.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "formats/gps_position.h"

namespace lentiva {

// "(lat, lon)" of the page's "datalatlon" element: the latitude is what stands
// before the first comma, the longitude what follows it up to ")", blanks
// dropped. Both empty when the text does not start with "(" or has no ")".
// The longitude's length.
int ParseLatLonPair(const std::string& text, std::string& latitude, std::string& longitude);

// An optional minus, digits, optionally a point and digits, within +-limit.
bool IsPickedDegrees(const std::string& text, double limit);

// "%s%d.%07d,%s%d.%07d" of a position (latitude first).
std::string GpsPositionText(const GpsPosition& position);
// The window title: the path and the position, or the "no GPS data" text.
std::string GeotagTitle(const std::string& path, const GpsPosition& position);

// The page's commands as "javascript:" addresses. A picked position is passed
// only as two decimals in range (else ""), a search text only as a JSON string.
std::string MovePositionAddress(const GpsPosition& position);
std::string MovePickedAddress(const std::string& picked);
std::string MoveAddressAddress(const std::string& searchText);
std::string StereoShiftAddress(int shift);
inline constexpr const char* kHideMarkerAddress = "javascript:hideMarker();void(0);";
inline constexpr const char* kStereoShiftRetAddress = "javascript:StereoShiftRet();void(0);";
inline constexpr const char* kHideNavAddress = "javascript:HideNav();";
inline constexpr const char* kShowNavAddress = "javascript:ShowNav();void(0);";
// The code of a "javascript:" address, run in the page; "" for anything else.
std::string ScriptOfAddress(const std::string& address);

// "?Geox=%s&Geoy=%s" with both values percent-encoded.
std::string MapPageQuery(const std::string& latitude, const std::string& longitude);

// True when the exiftool setting names an existing file ("" looks on PATH).
bool ExiftoolPresent(const std::string& exiftool);

// The part of the view a stereo capture photographs: 11 pixels in, 16 down,
// 38 narrower and 16 lower than the view; empty when that leaves nothing.
struct CaptureArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};
CaptureArea MapCaptureArea(int viewWidth, int viewHeight);

// Control ids of the two windows.
enum GeotagControl {
  kMapView = 1001,
  kWriteButton = 1003,
  kCloseButton = 1004,
  kNextButton = 1005,
  kPreviousButton = 1006,
  kDeleteButton = 1007,
  kShowExifButton = 1008,
  kSearchButton = 1009,
  kCaptureButton = 1010,  // the geotag dialog's internal "move to the picked position"
  kNavigationButton = 1012,
  kGoogleMapsButton = 1013,
  kSearchEdit = 3340,
  kShiftEdit = 3341,
};

// The geotag dialog's behaviour; the window gives it these.
struct GeotagDialogHost {
  std::function<void(const std::string& address)> navigate;  // a "javascript:" address
  std::function<void(const std::string& title)> setTitle;
  std::function<void(int control, bool shown)> showControl;
  // A question box: IDOK ... (platform/message_box.h).
  std::function<int(const std::string& text, const std::string& caption, unsigned flags)> ask;
  std::function<void(int command)> sendFrame;  // 2069, 2070, 2248 to the main window
};

class GeotagDialogModel {
 public:
  explicit GeotagDialogModel(GeotagDialogHost host) : host_(std::move(host)) {}
  // What opening does beside loading the page: buttons hidden or shown and
  // the title. The page address to load.
  std::string Open();
  // 2248 to the dialog: the shown picture's position, marker and title.
  void Refresh();
  // 1003 with the page's "datalatlon" text: asks, writes both files, refreshes.
  // True when exiftool wrote the left file.
  bool WritePicked(const std::string& datalatlon);
  // 1007: asks, removes the left file's GPS tags.
  bool DeleteGps();
  void ShowExif();
  void Search(const std::string& text);
  // 1010: the picked position handed over by the map window.
  void MoveToPicked();
  void Step(int command) { host_.sendFrame(command); }

 private:
  GeotagDialogHost host_;
  bool exiftoolPresent_ = false;
};

// The map window's behaviour.
struct MapWindowHost {
  std::function<void(const std::string& address)> navigate;
  std::function<void(const std::string& text)> setCaptureText;  // "L" / "R"
  // The view's size and its picture (the capture photographs the view, not the screen).
  std::function<QImage()> grabView;
  // The pair is on the clipboard: the main window pastes it side by side.
  std::function<void()> pastePair;
  std::function<bool()> geotagDialogOpen;
  std::function<void()> moveGeotagDialog;  // 1010 to the open dialog, brought to the front
  std::function<void()> openGeotagDialog;
};

class MapWindowModel {
 public:
  explicit MapWindowModel(MapWindowHost host) : host_(std::move(host)) {}
  void Search(const std::string& text);
  void ToggleNavigation();
  // 1013 with the page's "datalatlon" text.
  void GoogleMaps(const std::string& datalatlon);
  // 1010 with the text of the shift box. False when the view is too small to capture.
  bool Capture(const std::string& shiftText);
  bool capturing() const { return capturing_; }
  // The finished pair (2w x h), kept for the clipboard.
  const QImage& pair() const { return pair_; }

 private:
  MapWindowHost host_;
  bool capturing_ = false;
  CaptureArea area_;
  QImage pair_;
};

// Shared state of the map windows.
struct MapWindowState {
  int mapStereoShift = 30;
  int mapNavigationShown = 1;
  std::string geotagPickedPosition;
};
MapWindowState& mapWindowState();

}  // namespace lentiva
