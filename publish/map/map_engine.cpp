#include "publish/map/map_engine.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include "platform/program_module.h"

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

// The module beside the program.
CreateMapWebPageFunction LoadEngine() {
  MakeSharedOpenGlContext();
  return reinterpret_cast<CreateMapWebPageFunction>(
      platform::LoadProgramModule(LENTIVA_MAP_ENGINE_NAME, kCreateMapWebPageSymbol));
}

bool forcedNoEngine = false;

}  // namespace

void ForceNoMapEngine(bool on) { forcedNoEngine = on; }

std::unique_ptr<MapWebPage> CreateMapWebPage(QWidget* parent) {
  if (forcedNoEngine) return nullptr;
  static const CreateMapWebPageFunction create = LoadEngine();
  return create ? std::unique_ptr<MapWebPage>(create(parent)) : nullptr;
}

}  // namespace lentiva
