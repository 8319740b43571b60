// The start-up benchmark's reference: a plain Qt main window with a menu bar.
#include <QMainWindow>
#include <QMenuBar>

#include "bench/startup/first_paint.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lentiva::bench::WatchFirstPaint(argc, argv);
  QMainWindow window;
  for (const char* menu : {"Fichier", "Edition", "Affichage", "Aide"}) window.menuBar()->addMenu(menu)->addAction("Ouvrir");
  window.resize(1024, 768);
  window.show();
  return app.exec();
}
