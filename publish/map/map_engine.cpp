#include "publish/map/map_engine.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStringList>

// Qt's own (exported) setter of the context its web engine shares with the
// widgets; Qt makes that context at start only when asked before the
// application exists, which would load the OpenGL driver for every run.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace lentiva {
namespace {

// The shared context the web engine needs, made now in its place.
void MakeSharedOpenGlContext() {
  if (QOpenGLContext::globalShareContext() || !QCoreApplication::instance()) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  context->create();
  qt_gl_set_global_share_context(context);
}

// The module beside the program (as installed), else where this build made it.
CreateMapWebPageFunction LoadEngine() {
  MakeSharedOpenGlContext();
  const QStringList places = {QCoreApplication::applicationDirPath() + "/" LENTIVA_MAP_ENGINE_NAME,
                              QStringLiteral(LENTIVA_MAP_ENGINE_BUILT)};
  for (const QString& place : places) {
    QLibrary module(place);
    if (!module.load()) continue;
    if (auto create = reinterpret_cast<CreateMapWebPageFunction>(module.resolve(kCreateMapWebPageSymbol)))
      return create;  // the module stays loaded for the rest of the run
    module.unload();
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<MapWebPage> CreateMapWebPage(QWidget* parent) {
  static const CreateMapWebPageFunction create = LoadEngine();
  return create ? std::unique_ptr<MapWebPage>(create(parent)) : nullptr;
}

}  // namespace lentiva
