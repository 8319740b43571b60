// The batch dialogs' tests build widgets: the batch executable runs on a QApplication.
#include <QApplication>

#include "tests/support/test_env.h"

namespace {
const bool kInstalled = lentiva::test::SetApplicationFactory(
    [](int& argc, char** argv) -> QGuiApplication* { return new QApplication(argc, argv); });
}  // namespace
