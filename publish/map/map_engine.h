// The web engine of the map windows, loaded when the first map view is made:
// the program itself does not link Qt WebEngine, so that only a user of the
// maps pays for loading it. The engine module gives one function that makes
// a web page in a widget; the map view drives it through this interface.
#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

namespace lentiva {

// One web page shown in a widget of its own (a child of the parent given).
// Nothing the engine throws leaves the module: a call that failed says so.
class MapWebPage {
 public:
  virtual ~MapWebPage() = default;
  virtual QWidget* widget() = 0;
  // False when the engine failed (the page then does not load).
  virtual bool SetUrl(const QString& url) = 0;
  // Runs a script in the page; `done` (may be empty) gets its result. False
  // when the engine failed (`done` is then not called).
  virtual bool RunJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;

  std::function<void()> onLoadStarted;
  std::function<void(bool ok)> onLoadFinished;
};

// The module's entry point, by this name; null when no page could be made.
using CreateMapWebPageFunction = MapWebPage* (*)(QWidget* parent);
inline constexpr char kCreateMapWebPageSymbol[] = "lentiva_create_map_web_page";

// A page of the engine module, which is loaded on the first call from beside
// the program or from where it was built; null when it cannot be loaded.
std::unique_ptr<MapWebPage> CreateMapWebPage(QWidget* parent);
// Treats the engine module as missing (tests of the windows without it).
void ForceNoMapEngine(bool on);

}  // namespace lentiva
