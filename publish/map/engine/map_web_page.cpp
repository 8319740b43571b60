// The map windows' web engine module: a page in Qt WebEngine with a private
// in-memory profile, no local files, no new windows, no clipboard and no
// plug-ins.
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/module_boundary.h"
#include "publish/map/map_engine.h"

namespace lentiva {
namespace {

class WebEnginePage : public MapWebPage {
 public:
  explicit WebEnginePage(QWidget* parent) {
    // Off the record: nothing of the map is kept on disk.
    profile_ = new QWebEngineProfile();
    page_ = new QWebEnginePage(profile_);
    QWebEngineSettings* s = page_->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    view_ = new QWebEngineView(parent);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    QObject::connect(page_, &QWebEnginePage::loadStarted, page_, [this] {
      if (onLoadStarted) onLoadStarted();
    });
    QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool ok) {
      if (onLoadFinished) onLoadFinished(ok);
    });
  }
  ~WebEnginePage() override {
    // The page goes before its profile.
    delete page_;
    delete profile_;
  }
  QWidget* widget() override { return view_; }
  bool SetUrl(const QString& url) override {
    return platform::CatchAtModuleBoundary([&] {
             if (view_) view_->setUrl(QUrl(url));
           }) == platform::ModuleResult::Ok;
  }
  bool RunJavaScript(const QString& script, std::function<void(const QVariant&)> done) override {
    if (!page_) return false;
    return platform::CatchAtModuleBoundary([&] {
             if (done) page_->runJavaScript(script, std::move(done));
             else page_->runJavaScript(script);
           }) == platform::ModuleResult::Ok;
  }

 private:
  QPointer<QWebEngineProfile> profile_;
  QPointer<QWebEnginePage> page_;
  QPointer<QWebEngineView> view_;
};

}  // namespace
}  // namespace lentiva

extern "C" __attribute__((visibility("default"))) lentiva::MapWebPage* lentiva_create_map_web_page(QWidget* parent) {
  lentiva::MapWebPage* page = nullptr;
  lentiva::platform::CatchAtModuleBoundary([&] { page = new lentiva::WebEnginePage(parent); });
  return page;
}
