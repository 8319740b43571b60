/*
 * Turns positions and search texts into script calls for a map page, and positions read back from
 * the page into exiftool writes or a new page address. Text from the page passes through
 * ParseLatLonPair and then IsPickedDegrees before it is used. The two models reach their windows
 * through host callbacks, so no web view appears here. They share mapWindowState(): the map window
 * stores a picked position there before it signals the geotag dialog, whose MoveToPicked reads it.
 * The stereo capture takes two calls, one for each half of the pair.
 */
#include "publish/geotag_map.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "core/settings.h"
#include "formats/exiftool_runner.h"
#include "platform/message_box.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/ui_progress.h"
#include "shell/system/geotag_commands.h"

namespace lentiva {
namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A sign of 0 on either axis means there is no position; the degree values are not consulted, so 0
// degrees with a nonzero sign still counts.
bool HasPosition(const GpsPosition& p) { return p.gpsLatitudeSign != 0 && p.gpsLongitudeSign != 0; }

// Drops blanks inside the text as well as at its ends: " 52. 5" becomes "52.5".
std::string Trimmed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

// Fills the first "%s" only, so nested calls fill a text's placeholders from left to right. A text
// without one comes back unchanged.
std::string Replace(std::string text, const std::string& value) {
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

int ParseLatLonPair(const std::string& text, std::string& latitude, std::string& longitude) {
  latitude.clear();
  longitude.clear();
  if (text.empty() || text[0] != '(') return 0;
  const size_t comma = text.find(',');
  // The search for ")" starts at the comma, so close can't lie before it and the length taken for
  // the longitude can't go negative.
  const size_t close = text.find(')', comma == std::string::npos ? 1 : comma);
  if (comma == std::string::npos || close == std::string::npos) return 0;
  latitude = Trimmed(text.substr(1, comma - 1));
  longitude = Trimmed(text.substr(comma + 1, close - comma - 1));
  return int(longitude.size());
}

// Stricter than strtod alone, which also takes exponents, "inf" and leading blanks. "-7.25"
// passes; "+7", ".5", "7." and "1e1" fail. The limit itself is allowed: with 90, "90.0" passes and
// "90.5" fails.
bool IsPickedDegrees(const std::string& text, double limit) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (digits == 0) return false;
  if (i < text.size() && text[i] == '.') {
    size_t decimals = 0;
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++decimals;
    if (decimals == 0) return false;
  }
  if (i != text.size() || text.size() > 32) return false;
  return std::abs(std::strtod(text.c_str(), nullptr)) <= limit;
}

std::string GpsPositionText(const GpsPosition& p) {
  // Degrees are stored as whole ten-millionths, with the sign kept apart so that values between -1
  // and 0 keep their minus. The padding to seven digits matters: 10500000 splits into 1 and 500000
  // and must print as 1.0500000, not 1.500000.
  char text[64];
  std::snprintf(text, sizeof text, "%s%d.%07d,%s%d.%07d", p.gpsLatitudeSign < 0 ? "-" : "", p.gpsLatitude / 10000000,
                p.gpsLatitude % 10000000, p.gpsLongitudeSign < 0 ? "-" : "", p.gpsLongitude / 10000000,
                p.gpsLongitude % 10000000);
  return text;
}

std::string GeotagTitle(const std::string& path, const GpsPosition& p) {
  if (!HasPosition(p)) return path + " (" + LoadResString(2426) + ")";
  return path + " (" + GpsPositionText(p) + ")";
}

std::string MovePositionAddress(const GpsPosition& p) {
  return "javascript:movePosition(" + GpsPositionText(p) + ");void(0);";
}

// The text is pasted into script code, so both halves must be plain decimals. "12.5,200" gives ""
// because 200 exceeds 180, and so does a lone ",".
std::string MovePickedAddress(const std::string& picked) {
  const size_t comma = picked.find(',');
  if (comma == std::string::npos) return {};
  const std::string lat = picked.substr(0, comma), lon = picked.substr(comma + 1);
  if (!IsPickedDegrees(lat, 90) || !IsPickedDegrees(lon, 180)) return {};
  return "javascript:movePosition(" + lat + "," + lon + ");void(0);";
}

std::string MoveAddressAddress(const std::string& searchText) {
  // The box holds at most 128 characters; cut on a character boundary.
  QString text = QString::fromStdString(searchText).left(128);
  // JSON supplies the quotes and escapes quotes, backslashes and control characters, so the search
  // text can't end the script's string early. It is wrapped in an array because the document needs
  // an array or object at its root.
  QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  json = json.mid(1, json.size() - 2);  // the string without the array's brackets
  // JSON allows U+2028/U+2029 raw; older script engines end a line there.
  json.replace("\xe2\x80\xa8", "\\u2028").replace("\xe2\x80\xa9", "\\u2029");
  return "javascript:moveAddress(" + json.toStdString() + ");void(0);";
}

std::string StereoShiftAddress(int shift) { return "javascript:StereoShift(" + std::to_string(shift) + ");void(0);"; }

std::string ScriptOfAddress(const std::string& address) {
  static const std::string kScheme = "javascript:";
  if (address.compare(0, kScheme.size(), kScheme) != 0) return {};
  return address.substr(kScheme.size());
}

std::string MapPageQuery(const std::string& latitude, const std::string& longitude) {
  return "?Geox=" + QUrl::toPercentEncoding(QString::fromStdString(latitude)).toStdString() +
         "&Geoy=" + QUrl::toPercentEncoding(QString::fromStdString(longitude)).toStdString();
}

bool ExiftoolPresent(const std::string& exiftool) {
  if (exiftool.empty()) return !QStandardPaths::findExecutable("exiftool").isEmpty();
  return IsFile(exiftool);
}

CaptureArea MapCaptureArea(int viewWidth, int viewHeight) {
  CaptureArea a;
  a.x = 11;
  a.y = 16;
  // A view of 838 x 616 gives an area of 800 x 600, which leaves 27 pixels off the right edge and
  // none off the bottom.
  a.width = viewWidth - 38;
  a.height = viewHeight - 16;
  return a;
}

MapWindowState& mapWindowState() {
  static MapWindowState state;
  return state;
}

// ---- the geotag dialog

std::string GeotagDialogModel::Open() {
  const GeotagTarget& t = geotagTarget();
  // Looked up once here and kept; Refresh relies on the stored answer, so Open must run first.
  exiftoolPresent_ = ExiftoolPresent(shell().Exiftool);
  if (!exiftoolPresent_)
    for (int id : {kWriteButton, kDeleteButton, kShowExifButton}) host_.showControl(id, false);
  if (!IsFile(t.geotagLeftImagePath))
    for (int id : {kWriteButton, kNextButton, kPreviousButton, kDeleteButton, kShowExifButton})
      host_.showControl(id, false);
  // Without a position the window keeps its caption.
  if (HasPosition(gpsPosition())) {
    if (exiftoolPresent_ && IsFile(t.geotagLeftImagePath)) host_.showControl(kDeleteButton, true);
    host_.setTitle(GeotagTitle(t.geotagLeftImagePath, gpsPosition()));
  } else {
    host_.showControl(kDeleteButton, false);
  }
  return t.geotagMapUrl;
}

void GeotagDialogModel::Refresh() {
  const GeotagTarget& t = geotagTarget();
  const GpsPosition& gps = gpsPosition();
  if (HasPosition(gps)) {
    if (exiftoolPresent_ && IsFile(t.geotagLeftImagePath)) host_.showControl(kDeleteButton, true);
    host_.navigate(MovePositionAddress(gps));
  } else {
    host_.showControl(kDeleteButton, false);
    host_.navigate(kHideMarkerAddress);
  }
  host_.setTitle(GeotagTitle(t.geotagLeftImagePath, gps));
}

bool GeotagDialogModel::WritePicked(const std::string& datalatlon) {
  std::string lat, lon;
  // Only the first 127 characters of the element are read.
  if (ParseLatLonPair(datalatlon.substr(0, 127), lat, lon) == 0) return false;
  if (!IsPickedDegrees(lat, 90) || !IsPickedDegrees(lon, 180)) return false;
  // A copy, not a reference: the paths confirmed in the question are the ones written, even if the
  // shared target changes meanwhile.
  const GeotagTarget t = geotagTarget();
  // The inner call fills in the latitude, the outer one the longitude. Both have passed the degree
  // check, so neither can bring in a "%s" of its own.
  const std::string question = Replace(Replace(LoadResString(2498), lat), lon);
  if (host_.ask(question, t.geotagLeftImagePath, platform::MB_OKCANCEL | platform::MB_ICONWARNING) != platform::IDOK)
    return false;
  // Shows the old position with a notice while exiftool runs; Refresh below replaces this title
  // whether or not the write succeeded.
  host_.setTitle(GeotagTitle(t.geotagLeftImagePath, gpsPosition()) + "  " + LoadResString(2414));
  const ExiftoolParams exiftool = ExiftoolParamsOf(shell());
  const bool written = ShowMetadataStatus(nullptr, WriteGpsWithExiftool(exiftool, t.geotagLeftImagePath, lat, lon, UiProgress())).ok();
  // The right picture gets the same position unless it is the same file, which would be written
  // twice. Its outcome is reported but doesn't affect the return value.
  if (!t.geotagRightImagePath.empty() && t.geotagRightImagePath != t.geotagLeftImagePath)
    ShowStatus(nullptr, WriteGpsWithExiftool(exiftool, t.geotagRightImagePath, lat, lon, UiProgress()));
  host_.sendFrame(2248);
  Refresh();
  return written;
}

bool GeotagDialogModel::DeleteGps() {
  const std::string path = geotagTarget().geotagLeftImagePath;
  if (host_.ask(LoadResString(2415), path, platform::MB_OKCANCEL | platform::MB_ICONWARNING) != platform::IDOK)
    return false;
  if (!ShowMetadataStatus(nullptr, DeleteGpsWithExiftool(ExiftoolParamsOf(shell()), path, UiProgress())).ok()) return false;
  // Clearing the signs marks the position as absent, so Refresh hides the marker and the delete
  // button. After a refusal or a failed delete the position stays as it was.
  gpsPosition().gpsLatitudeSign = gpsPosition().gpsLongitudeSign = 0;
  Refresh();
  return true;
}

void GeotagDialogModel::ShowExif() { ShowTagsWithExiftool(ExiftoolParamsOf(shell()), geotagTarget().geotagLeftImagePath, UiProgress()); }

void GeotagDialogModel::Search(const std::string& text) { host_.navigate(MoveAddressAddress(text)); }

void GeotagDialogModel::MoveToPicked() {
  const std::string address = MovePickedAddress(mapWindowState().geotagPickedPosition);
  if (!address.empty()) host_.navigate(address);
}

// ---- the map window

void MapWindowModel::Search(const std::string& text) { host_.navigate(MoveAddressAddress(text)); }

void MapWindowModel::ToggleNavigation() {
  MapWindowState& s = mapWindowState();
  s.mapNavigationShown = s.mapNavigationShown ? 0 : 1;
  host_.navigate(s.mapNavigationShown ? kShowNavAddress : kHideNavAddress);
}

void MapWindowModel::GoogleMaps(const std::string& datalatlon) {
  std::string lat, lon;
  ParseLatLonPair(datalatlon.substr(0, 254), lat, lon);
  // An unreadable position passes on empty values.
  if (!IsPickedDegrees(lat, 90) || !IsPickedDegrees(lon, 180)) lat.clear(), lon.clear();
  geotagTarget().geotagMapUrl = std::string(kGeotagPage) + MapPageQuery(lat, lon);
  if (host_.geotagDialogOpen()) {
    // Must be stored before the dialog is signalled, since MoveToPicked reads it. After an
    // unreadable position it is just ",", which MovePickedAddress rejects, so the marker stays
    // put.
    mapWindowState().geotagPickedPosition = lat + "," + lon;
    host_.moveGeotagDialog();
  } else {
    host_.openGeotagDialog();
  }
}

bool MapWindowModel::Capture(const std::string& shiftText) {
  MapWindowState& s = mapWindowState();
  // The first call takes the left half and shifts the map; the second takes the right half, hands
  // over the pair and undoes the shift. A failed first call leaves capturing_ false, so the next
  // one starts afresh.
  if (!capturing_) {
    const QImage view = host_.grabView();
    area_ = MapCaptureArea(view.width(), view.height());
    if (area_.empty()) return false;
    pair_ = QImage(2 * area_.width, area_.height, QImage::Format_RGB888);
    if (pair_.isNull()) return false;
    pair_.fill(Qt::black);
    QPainter(&pair_).drawImage(0, 0, view, area_.x, area_.y, area_.width, area_.height);
    capturing_ = true;
    host_.setCaptureText("R");
    // Text that isn't a number gives 0, and then the map isn't shifted. The value is kept because
    // the second call uses it, not its own shiftText, to decide whether to shift back.
    s.mapStereoShift = std::atoi(shiftText.c_str());
    if (s.mapStereoShift > 0) host_.navigate(StereoShiftAddress(s.mapStereoShift));
    return true;
  }
  const QImage view = host_.grabView();
  {
    QPainter painter(&pair_);
    // Reuses the first call's area so both halves match in size; with a width of 800 the right
    // half starts at x = 800. The enclosing block ends the painter before the pair is handed over.
    painter.drawImage(area_.width, 0, view, area_.x, area_.y, area_.width, area_.height);
  }
  capturing_ = false;
  host_.pastePair();
  host_.setCaptureText("L");
  if (s.mapStereoShift > 0) host_.navigate(kStereoShiftRetAddress);
  return true;
}

}  // namespace lentiva
